      * Writes order records (order.cpy) as variable records, each as
      * long as its lines: from lines of values, name|note|line kana
      * 1|...|line kana n, the count being the number of lines given.
      * With a translation file, every display item is translated to
      * EBCDIC by it (the count too, where it is built with -D
      * DISPLAY-COUNT).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. WRITE-ORDER.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
       COPY "write-select.cpy".
       DATA DIVISION.
       FILE SECTION.
       FD  OUT-FILE
           RECORD VARYING IN SIZE FROM 1 TO 160 DEPENDING ON W-LENGTH.
       01  OUT-BYTES                   PIC X(160).
       COPY "write-files.cpy".
       WORKING-STORAGE SECTION.
       COPY "order.cpy".
       COPY "show-fields.cpy".
       01  W-LENGTH                    PIC 9(4).
       01  W-VALUES.
           05  W-KANA-NAME             PIC X(16).
           05  W-NOTE                  PIC X(12).
           05  W-LINE                  PIC X(10) OCCURS 6.
       PROCEDURE DIVISION.
       COPY "write-records.cpy".
       ONE-RECORD.
           ADD 1 TO W-N
           MOVE SPACES TO W-VALUES
           MOVE 0 TO ORD-LINE-COUNT
           UNSTRING IN-LINE DELIMITED BY "|" INTO W-KANA-NAME W-NOTE
               W-LINE(1) W-LINE(2) W-LINE(3) W-LINE(4) W-LINE(5)
               W-LINE(6)
               TALLYING IN ORD-LINE-COUNT
           SUBTRACT 2 FROM ORD-LINE-COUNT
           MOVE W-N TO ORD-ID
           MOVE W-KANA-NAME TO ORD-KANA-NAME
           COMPUTE ORD-TOTAL = W-N * 101.25
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > ORD-LINE-COUNT
               MOVE W-LINE(W-E) TO LINE-ITEM-KANA(W-E)
               COMPUTE LINE-QTY(W-E) = W-N + W-E * 10
               MOVE "C001" TO LINE-CODE(W-E)
           END-PERFORM
           MOVE W-NOTE TO ORD-NOTE-KANA
           MOVE "ZZ" TO ORD-END
           IF W-XLATE-NAME NOT = "-"
               INSPECT ORD-ID CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT ORD-KANA-NAME CONVERTING XLATE-FROM TO XLATE-TO
               PERFORM VARYING W-E FROM 1 BY 1
                       UNTIL W-E > ORD-LINE-COUNT
                   INSPECT LINE-ITEM-KANA(W-E)
                       CONVERTING XLATE-FROM TO XLATE-TO
                   INSPECT LINE-CODE(W-E)
                       CONVERTING XLATE-FROM TO XLATE-TO
               END-PERFORM
               INSPECT ORD-NOTE-KANA CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT ORD-END CONVERTING XLATE-FROM TO XLATE-TO
           END-IF
           MOVE LENGTH OF ORDER-RECORD TO W-LENGTH
           MOVE ORDER-RECORD TO OUT-BYTES
      * A display count translated in the bytes written, where nothing
      * reads it as a number any more.
      >>IF DISPLAY-COUNT IS DEFINED
           IF W-XLATE-NAME NOT = "-"
               SET W-PTR TO ADDRESS OF ORDER-RECORD
               MOVE W-PTR-NUM TO W-BASE
               SET W-PTR TO ADDRESS OF ORD-LINE-COUNT
               COMPUTE W-OFF = W-PTR-NUM - W-BASE
               INSPECT OUT-BYTES(W-OFF + 1 : LENGTH OF ORD-LINE-COUNT)
                   CONVERTING XLATE-FROM TO XLATE-TO
           END-IF
      >>END-IF
           WRITE OUT-BYTES.
