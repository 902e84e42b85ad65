      * Writes customer records (cust.cpy) from lines of values:
      * name|phone kana 1|phone kana 2|phone kana 3|address kana.
      * With a translation file, every display item is translated to
      * EBCDIC by it; binary and packed items are as COBOL writes them.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. WRITE-CUST.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
       COPY "write-select.cpy".
       DATA DIVISION.
       FILE SECTION.
       FD  OUT-FILE.
       COPY "cust.cpy".
       COPY "write-files.cpy".
       WORKING-STORAGE SECTION.
       COPY "show-fields.cpy".
       01  W-VALUES.
           05  W-KANA-NAME             PIC X(20).
           05  W-PHONE                 PIC X(12) OCCURS 3.
           05  W-ADDR                  PIC X(30).
       PROCEDURE DIVISION.
       COPY "write-records.cpy".
       ONE-RECORD.
           ADD 1 TO W-N
           MOVE SPACES TO W-VALUES
           UNSTRING IN-LINE DELIMITED BY "|" INTO W-KANA-NAME
               W-PHONE(1) W-PHONE(2) W-PHONE(3) W-ADDR
           MOVE SPACES TO CUST-RECORD
           MOVE W-N TO CUST-ID
           MOVE W-KANA-NAME TO CUST-KANA-NAME
           COMPUTE CUST-BALANCE = W-N * 12.34 - 5000
           COMPUTE CUST-FLAGS = FUNCTION MOD(W-N, 300) - 150
           MOVE "AB" TO CUST-RANK
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 3
               MOVE "H" TO PHONE-TYPE(W-E)
               MOVE W-PHONE(W-E) TO PHONE-KANA(W-E)
               COMPUTE PHONE-NUMBER(W-E) = W-N * 7 + W-E
           END-PERFORM
           MOVE W-ADDR TO ADDR-KANA
           COMPUTE ADDR-ZIP = W-N * 3
           IF W-XLATE-NAME NOT = "-"
               INSPECT CUST-ID CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT CUST-KANA-NAME CONVERTING XLATE-FROM TO XLATE-TO
               INSPECT CUST-RANK CONVERTING XLATE-FROM TO XLATE-TO
               PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 3
                   INSPECT PHONE-TYPE(W-E)
                       CONVERTING XLATE-FROM TO XLATE-TO
                   INSPECT PHONE-KANA(W-E)
                       CONVERTING XLATE-FROM TO XLATE-TO
                   INSPECT PHONE-NUMBER(W-E)
                       CONVERTING XLATE-FROM TO XLATE-TO
               END-PERFORM
               INSPECT CUST-ADDR CONVERTING XLATE-FROM TO XLATE-TO
           END-IF
           WRITE CUST-RECORD.
