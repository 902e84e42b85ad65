      * A writer's run: ONE-RECORD for each line of IN-FILE, writing
      * OUT-FILE; the arguments name them and the translation file (-
      * for none), which is read into XLATE-RECORD.
           ACCEPT W-IN-NAME FROM ARGUMENT-VALUE
           ACCEPT W-OUT-NAME FROM ARGUMENT-VALUE
           ACCEPT W-XLATE-NAME FROM ARGUMENT-VALUE
           IF W-XLATE-NAME NOT = "-"
               OPEN INPUT XLATE-FILE
               READ XLATE-FILE
               CLOSE XLATE-FILE
           END-IF
           OPEN OUTPUT OUT-FILE
       COPY "each-record.cpy".
           CLOSE OUT-FILE
           STOP RUN.
