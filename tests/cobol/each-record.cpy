      * ONE-RECORD for each record of IN-FILE, the file named by
      * W-IN-NAME.
           OPEN INPUT IN-FILE
           PERFORM UNTIL W-EOF = "Y"
               READ IN-FILE
                   AT END MOVE "Y" TO W-EOF
                   NOT AT END PERFORM ONE-RECORD
               END-READ
           END-PERFORM
           CLOSE IN-FILE
