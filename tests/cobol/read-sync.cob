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
       COPY "each-record.cpy".
           STOP RUN.
       ONE-RECORD.
           SET ADDRESS OF W-RECORD-BYTES TO ADDRESS OF SYNC-RECORD
           MOVE "SYNC-RECORD" TO W-NAME
           COPY "show-record.cpy"
               REPLACING ==:RECORD:== BY ==SYNC-RECORD==.
           MOVE "S-CODE" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-CODE==.
           MOVE "S-AMOUNT" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-AMOUNT==.
           MOVE "S-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-KANA==.
           MOVE "S-TOTAL" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-TOTAL==.
           MOVE "S-NAME-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-NAME-KANA==.
           MOVE "S-SMALL" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-SMALL==.
           MOVE "S-MARK" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-MARK==.
           MOVE "S-BIG" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-BIG==.
           MOVE "S-RATE" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-RATE==.
           MOVE "S-TAIL-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-TAIL-KANA==.
           MOVE "S-FLOAT" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-FLOAT==.
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE SPACES TO W-NAME
               STRING "S-ENTRY(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-ENTRY(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "E-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy" REPLACING ==:ITEM:== BY ==E-KANA(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "E-COUNT(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy" REPLACING ==:ITEM:== BY ==E-COUNT(W-E)==.
           END-PERFORM
           MOVE "S-LAST-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-LAST-KANA==.
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE SPACES TO W-NAME
               STRING "S-GRID(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy" REPLACING ==:ITEM:== BY ==S-GRID(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "G-NAME(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy" REPLACING ==:ITEM:== BY ==G-NAME(W-E)==.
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
