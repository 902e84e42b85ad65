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
           SET W-PTR TO ADDRESS OF CUST-RECORD
           MOVE W-PTR-NUM TO W-BASE
           MOVE "CUST-RECORD" TO W-NAME
           MOVE LENGTH OF CUST-RECORD TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-ID" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-ID
           MOVE LENGTH OF CUST-ID TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-KANA-NAME" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-KANA-NAME
           MOVE LENGTH OF CUST-KANA-NAME TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-BALANCE" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-BALANCE
           MOVE LENGTH OF CUST-BALANCE TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-FLAGS" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-FLAGS
           MOVE LENGTH OF CUST-FLAGS TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-RANK" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-RANK
           MOVE LENGTH OF CUST-RANK TO W-SIZE
           PERFORM SHOW-ITEM
           PERFORM VARYING W-E FROM 1 BY 1 UNTIL W-E > 3
               STRING "CUST-PHONE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF CUST-PHONE(W-E)
               MOVE LENGTH OF CUST-PHONE(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "PHONE-TYPE(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF PHONE-TYPE(W-E)
               MOVE LENGTH OF PHONE-TYPE(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "PHONE-KANA(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF PHONE-KANA(W-E)
               MOVE LENGTH OF PHONE-KANA(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
               STRING "PHONE-NUMBER(" W-E(4:1) ")" DELIMITED BY SIZE
                   INTO W-NAME
               SET W-PTR TO ADDRESS OF PHONE-NUMBER(W-E)
               MOVE LENGTH OF PHONE-NUMBER(W-E) TO W-SIZE
               PERFORM SHOW-ITEM
               MOVE SPACES TO W-NAME
           END-PERFORM
           MOVE "CUST-ADDR" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-ADDR
           MOVE LENGTH OF CUST-ADDR TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ADDR-KANA" TO W-NAME
           SET W-PTR TO ADDRESS OF ADDR-KANA
           MOVE LENGTH OF ADDR-KANA TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "ADDR-ZIP" TO W-NAME
           SET W-PTR TO ADDRESS OF ADDR-ZIP
           MOVE LENGTH OF ADDR-ZIP TO W-SIZE
           PERFORM SHOW-ITEM
           MOVE "CUST-ADDR-LINE" TO W-NAME
           SET W-PTR TO ADDRESS OF CUST-ADDR-LINE
           MOVE LENGTH OF CUST-ADDR-LINE TO W-SIZE
           PERFORM SHOW-ITEM.
       COPY "show-item.cpy".
