      * Writes records of sync.cpy from lines of values: kana 3|name
      * kana 9|tail kana 7|entry kana 1|entry kana 2|last kana 5|grid
      * name 1|grid name 2|cell kana (1,1)|(1,2)|...|(2,3).  With
      * a translation file, every display item is translated to EBCDIC
      * by it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. WRITE-SYNC.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
       COPY "write-select.cpy".
       DATA DIVISION.
       FILE SECTION.
       FD  OUT-FILE.
       COPY "sync.cpy".
       COPY "write-files.cpy".
       WORKING-STORAGE SECTION.
       COPY "show-fields.cpy".
       01  W-VALUES.
           05  W-KANA                  PIC X(3).
           05  W-NAME-KANA             PIC X(9).
           05  W-TAIL                  PIC X(7).
           05  W-ENTRY                 PIC X(3) OCCURS 2.
           05  W-LAST                  PIC X(5).
           05  W-GRID                  PIC X(4) OCCURS 2.
           05  W-CELL                  PIC X(2) OCCURS 6.
       01  W-G                         PIC 9(4).
       PROCEDURE DIVISION.
       COPY "write-records.cpy".
       ONE-RECORD.
           ADD 1 TO W-N
           MOVE SPACES TO W-VALUES
           UNSTRING IN-LINE DELIMITED BY "|" INTO W-KANA W-NAME-KANA
               W-TAIL W-ENTRY(1) W-ENTRY(2) W-LAST W-GRID(1) W-GRID(2)
               W-CELL(1) W-CELL(2) W-CELL(3) W-CELL(4) W-CELL(5)
               W-CELL(6)
           MOVE SPACES TO SYNC-RECORD
           MOVE "S" TO S-CODE
           COMPUTE S-AMOUNT = FUNCTION MOD(W-N, 9000)
           MOVE W-KANA TO S-KANA
           COMPUTE S-TOTAL = W-N * 1000 + 7
           MOVE W-NAME-KANA TO S-NAME-KANA
           COMPUTE S-SMALL = FUNCTION MOD(W-N, 99)
           MOVE "MARK" TO S-MARK
           COMPUTE S-BIG = W-N * 1000000 + 5
           COMPUTE S-RATE = W-N / 8
           MOVE W-TAIL TO S-TAIL-KANA
           COMPUTE S-FLOAT = W-N / 4
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE W-ENTRY(W-E) TO E-KANA(W-E)
               COMPUTE E-COUNT(W-E) = W-N + W-E
           END-PERFORM
           MOVE W-LAST TO S-LAST-KANA
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
               MOVE W-GRID(W-E) TO G-NAME(W-E)
               PERFORM VARYING W-G FROM 1 BY 1 UNTIL W-G > 3
                   MOVE W-CELL((W-E - 1) * 3 + W-G) TO C-KANA(W-E, W-G)
                   COMPUTE C-NUM(W-E, W-G) = W-E * 10 + W-G
               END-PERFORM
           END-PERFORM
           IF W-XLATE-NAME NOT = "-"
               INSPECT S-CODE CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT S-KANA CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT S-NAME-KANA CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT S-MARK CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT S-TAIL-KANA CONVERTING XLATE-FROM TO XLATE-TO
               PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
                   INSPECT E-KANA(W-E) CONVERTING XLATE-FROM TO XLATE-TO
               END-PERFORM
               INSPECT S-LAST-KANA CONVERTING XLATE-FROM TO XLATE-TO
               PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 2
                   INSPECT G-NAME(W-E) CONVERTING XLATE-FROM TO XLATE-TO
                   PERFORM VARYING W-G FROM 1 BY 1 UNTIL W-G > 3
                       INSPECT C-KANA(W-E, W-G)
                           CONVERTING XLATE-FROM TO XLATE-TO
                       INSPECT C-NUM(W-E, W-G)
                           CONVERTING XLATE-FROM TO XLATE-TO
                   END-PERFORM
               END-PERFORM
           END-IF
           WRITE SYNC-RECORD.
