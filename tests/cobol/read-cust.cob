      * Prints where COBOL places each item of every customer record
      * (cust.cpy): name|offset|length|bytes, a line "RECORD n" before
      * each record's.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. READ-CUST.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO W-IN-NAME
               ORGANIZATION SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE.
       COPY "cust.cpy".
       01  W-RECORD-BYTES              PIC X(151).
       WORKING-STORAGE SECTION.
       COPY "show-fields.cpy".
       PROCEDURE DIVISION.
           ACCEPT W-IN-NAME FROM ARGUMENT-VALUE
       COPY "each-record.cpy".
           STOP RUN.
       ONE-RECORD.
           MOVE "CUST-RECORD" TO W-NAME
           COPY "show-record.cpy"
               REPLACING ==:RECORD:== BY ==CUST-RECORD==.
           MOVE "CUST-ID" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-ID==.
           MOVE "CUST-KANA-NAME" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-KANA-NAME==.
           MOVE "CUST-BALANCE" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-BALANCE==.
           MOVE "CUST-FLAGS" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-FLAGS==.
           MOVE "CUST-RANK" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-RANK==.
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 3
               STRING "CUST-PHONE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==CUST-PHONE(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "PHONE-TYPE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==PHONE-TYPE(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "PHONE-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==PHONE-KANA(W-E)==.
               MOVE SPACES TO W-NAME
               STRING "PHONE-NUMBER(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               COPY "show.cpy"
                   REPLACING ==:ITEM:== BY ==PHONE-NUMBER(W-E)==.
               MOVE SPACES TO W-NAME
           END-PERFORM
           MOVE "CUST-ADDR" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-ADDR==.
           MOVE "ADDR-KANA" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ADDR-KANA==.
           MOVE "ADDR-ZIP" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==ADDR-ZIP==.
           MOVE "CUST-ADDR-LINE" TO W-NAME
           COPY "show.cpy" REPLACING ==:ITEM:== BY ==CUST-ADDR-LINE==.
           CONTINUE.
       COPY "show-item.cpy".
