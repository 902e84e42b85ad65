      * Prints where COBOL places each item of every record of
      * sync.cpy, its slack bytes as the binary sizes of the dialect
      * give them: name|offset|length|bytes, a line "RECORD n" before
      * each record's.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. READ-SYNC.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO W-IN-NAME
               ORGANIZATION SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE.
       COPY "sync.cpy".
       WORKING-STORAGE SECTION.
       COPY "show-fields.cpy".
       01  W-RECORD-BYTES              PIC X(200) BASED.
       01  W-G                         PIC 9(4).
       PROCEDURE DIVISION.
           ACCEPT W-IN-NAME FROM ARGUMENT-VALUE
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
           ADD 1 TO W-N
           DISPLAY "RECORD " W-N
           SET ADDRESS OF W-RECORD-BYTES TO ADDRESS OF SYNC-RECORD
           SET W-PTR TO ADDRESS OF SYNC-RECORD
           MOVE W-PTR-NUM TO W-BASE
           MOVE "SYNC-RECORD" TO W-NAME
           MOVE LENGTH OF SYNC-RECORD TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-CODE" TO W-NAME
           SET W-PTR TO ADDRESS OF S-CODE
           MOVE LENGTH OF S-CODE TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-AMOUNT" TO W-NAME
           SET W-PTR TO ADDRESS OF S-AMOUNT
           MOVE LENGTH OF S-AMOUNT TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF S-KANA
           MOVE LENGTH OF S-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-TOTAL" TO W-NAME
           SET W-PTR TO ADDRESS OF S-TOTAL
           MOVE LENGTH OF S-TOTAL TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-NAME-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF S-NAME-KANA
           MOVE LENGTH OF S-NAME-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-SMALL" TO W-NAME
           SET W-PTR TO ADDRESS OF S-SMALL
           MOVE LENGTH OF S-SMALL TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-MARK" TO W-NAME
           SET W-PTR TO ADDRESS OF S-MARK
           MOVE LENGTH OF S-MARK TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-BIG" TO W-NAME
           SET W-PTR TO ADDRESS OF S-BIG
           MOVE LENGTH OF S-BIG TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-RATE" TO W-NAME
           SET W-PTR TO ADDRESS OF S-RATE
           MOVE LENGTH OF S-RATE TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-TAIL-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF S-TAIL-KANA
           MOVE LENGTH OF S-TAIL-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "S-FLOAT" TO W-NAME
           SET W-PTR TO ADDRESS OF S-FLOAT
           MOVE LENGTH OF S-FLOAT TO W-SIZE
           PERFORM SHOW-ITEM
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE SPACES TO W-NAME
               STRING "S-ENTRY(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF S-ENTRY(W-E)
               MOVE LENGTH OF S-ENTRY(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "E-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF E-KANA(W-E)
               MOVE LENGTH OF E-KANA(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "E-COUNT(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF E-COUNT(W-E)
               MOVE LENGTH OF E-COUNT(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
           END-PERFORM
           MOVE "S-LAST-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF S-LAST-KANA
           MOVE LENGTH OF S-LAST-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE SPACES TO W-NAME
               STRING "S-GRID(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF S-GRID(W-E)
               MOVE LENGTH OF S-GRID(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "G-NAME(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF G-NAME(W-E)
               MOVE LENGTH OF G-NAME(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               PERFORM VARYING W-G FROM 1 BY 1 UNTIL W-G > 3
                   MOVE SPACES TO W-NAME
                   STRING "G-CELL(" W-E(4:1) "," W-G(4:1) ")"
                       DELIMITED BY SIZE INTO W-NAME
                   SET W-PTR TO ADDRESS OF G-CELL(W-E, W-G)
                   MOVE LENGTH OF G-CELL(W-E, W-G) TO W-SIZE
                   PERFORM SHOW-ITEM
                   MOVE SPACES TO W-NAME
                   STRING "C-KANA(" W-E(4:1) "," W-G(4:1) ")"
                       DELIMITED BY SIZE INTO W-NAME
                   SET W-PTR TO ADDRESS OF C-KANA(W-E, W-G)
                   MOVE LENGTH OF C-KANA(W-E, W-G) TO W-SIZE
                   PERFORM SHOW-ITEM
                   MOVE SPACES TO W-NAME
                   STRING "C-NUM(" W-E(4:1) "," W-G(4:1) ")"
                       DELIMITED BY SIZE INTO W-NAME
                   SET W-PTR TO ADDRESS OF C-NUM(W-E, W-G)
                   MOVE LENGTH OF C-NUM(W-E, W-G) TO W-SIZE
                   PERFORM SHOW-ITEM
               END-PERFORM
           END-PERFORM.
       COPY "show-item.cpy".
