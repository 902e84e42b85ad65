      * Prints where COBOL places each item of every order record
      * (order.cpy), the note after the table where the record's count
      * puts it: name|offset|length|bytes, a line "RECORD n" before each
      * record's.  Its second argument, EBCDIC, says the records are.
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
           ACCEPT W-CODE FROM ARGUMENT-VALUE
           OPEN INPUT IN-FILE
           PERFORM UNTIL W-EOF = "Y"
               READ IN-FILE
                   AT END MOVE "Y" TO W-EOF
                   NOT AT END PERFORM ONE-RECORD
               END-READ
           END-PERFORM
           CLOSE IN-FILE
           STOP RUN.
       ONE-RECORD.
      * An EBCDIC count (F0 to F9) read as this program's digits.
      >>IF DISPLAY-COUNT IS DEFINED
           IF W-CODE = "EBCDIC"
               INSPECT ORD-LINE-COUNT CONVERTING
                   X"F0F1F2F3F4F5F6F7F8F9" TO "0123456789"
           END-IF
      >>END-IF
           ADD 1 TO W-N
           DISPLAY "RECORD " W-N
           SET W-PTR TO ADDRESS OF ORDER-RECORD
           MOVE W-PTR-NUM TO W-BASE
           MOVE "ORDER-RECORD" TO W-NAME
           MOVE LENGTH OF ORDER-RECORD TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-ID" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-ID
           MOVE LENGTH OF ORD-ID TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-KANA-NAME" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-KANA-NAME
           MOVE LENGTH OF ORD-KANA-NAME TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-LINE-COUNT" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-LINE-COUNT
           MOVE LENGTH OF ORD-LINE-COUNT TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-TOTAL" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-TOTAL
           MOVE LENGTH OF ORD-TOTAL TO W-SIZE
           PERFORM SHOW-ITEM
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > ORD-LINE-COUNT
               STRING "ORD-LINE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF ORD-LINE(W-E)
               MOVE LENGTH OF ORD-LINE(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "LINE-ITEM-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF LINE-ITEM-KANA(W-E)
               MOVE LENGTH OF LINE-ITEM-KANA(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "LINE-QTY(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF LINE-QTY(W-E)
               MOVE LENGTH OF LINE-QTY(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "LINE-CODE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF LINE-CODE(W-E)
               MOVE LENGTH OF LINE-CODE(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
           END-PERFORM
           MOVE "ORD-NOTE-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-NOTE-KANA
           MOVE LENGTH OF ORD-NOTE-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-TRAILER" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-TRAILER
           MOVE LENGTH OF ORD-TRAILER TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ORD-END" TO W-NAME
           SET W-PTR TO ADDRESS OF ORD-END
           MOVE LENGTH OF ORD-END TO W-SIZE
           PERFORM SHOW-ITEM.
       COPY "show-item.cpy".
