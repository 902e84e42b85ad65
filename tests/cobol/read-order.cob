      * Prints where COBOL places each item of every order record
      * (order.cpy), the note after the table where the record's count
      * puts it: name|offset|length|bytes, a line "RECORD n" before each
      * record's.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. READ-ORDER.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO W-IN-NAME
               ORGANIZATION SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE
           RECORD VARYING IN SIZE FROM 1 TO 160 DEPENDING ON W-LENGTH.
       COPY "order.cpy".
       01  W-RECORD-BYTES              PIC X(160).
       WORKING-STORAGE SECTION.
       COPY "show-fields.cpy".
       01  W-LENGTH                    PIC 9(4).
       01  W-CODE                      PIC X(8).
       PROCEDURE DIVISION.
           ACCEPT W-IN-NAME FROM ARGUMENT-VALUE
      * The second argument, EBCDIC, says the records are.
           ACCEPT W-CODE FROM ARGUMENT-VALUE
       COPY "each-record.cpy".
           STOP RUN.
       ONE-RECORD.
      * An EBCDIC count (F0 to F9) read as this program's digits.
      >>IF DISPLAY-COUNT IS DEFINED
           IF W-CODE = "EBCDIC"
               INSPECT ORD-LINE-COUNT CONVERTING
                   X"F0F1F2F3F4F5F6F7F8F9" TO "0123456789"
           END-IF
      >>END-IF
           MOVE "ORDER-RECORD" TO W-NAME
           COPY "show-record.cpy"
               REPLACING ==:RECORD:== BY ==ORDER-RECORD==.
           MOVE "ORD-ID" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-ID==.
           MOVE "ORD-KANA-NAME" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-KANA-NAME==.
           MOVE "ORD-LINE-COUNT" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-LINE-COUNT==.
           MOVE "ORD-TOTAL" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-TOTAL==.
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > ORD-LINE-COUNT
               STRING "ORD-LINE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==ORD-LINE(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "LINE-ITEM-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==LINE-ITEM-KANA(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "LINE-QTY(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==LINE-QTY(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "LINE-CODE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==LINE-CODE(W-E)==.
               MOVE SPACES TO W-NAME
           END-PERFORM
           MOVE "ORD-NOTE-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-NOTE-KANA==.
           MOVE "ORD-TRAILER" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-TRAILER==.
           MOVE "ORD-END" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ORD-END==.
           CONTINUE.
       COPY "show-item.cpy".
