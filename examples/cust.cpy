      * The customer master: a fixed record, with a packed balance, a
      * binary flag word, a table of phones, a group redefined and a
      * filler.
       01  CUST-RECORD.
           05  CUST-ID                 PIC 9(8).
           05  CUST-KANA-NAME          PIC X(20).
           05  CUST-BALANCE            PIC S9(7)V99 COMP-3.
           05  CUST-FLAGS              PIC S9(4) COMP.
           05  CUST-RANK               PIC A(2).
           05  CUST-PHONE OCCURS 3 TIMES INDEXED BY PHONE-X.
               10  PHONE-TYPE          PIC X.
                   88  PHONE-HOME      VALUE 'H'.
               10  PHONE-KANA          PIC X(12).
               10  PHONE-NUMBER        PIC 9(11).
           05  CUST-ADDR.
               10  ADDR-KANA           PIC X(30).
               10  ADDR-ZIP            PIC 9(7).
           05  CUST-ADDR-LINE REDEFINES CUST-ADDR
                                       PIC X(37).
           05  FILLER                  PIC X(5) VALUE SPACES.
