      * An order: its lines in a table as long as the count says, and
      * a note and a trailer after the table, where the lines end.
       01  ORDER-RECORD.
           05  ORD-ID                  PIC 9(6).
           05  ORD-KANA-NAME           PIC X(16).
           05  ORD-LINE-COUNT          PIC S9(4) COMP.
           05  ORD-TOTAL               PIC S9(9)V99 PACKED-DECIMAL.
           05  ORD-LINE OCCURS 0 TO 6 TIMES
                   DEPENDING ON ORD-LINE-COUNT.
               10  LINE-ITEM-KANA      PIC X(10).
               10  LINE-QTY            PIC S9(5) COMP-3.
               10  LINE-CODE           PIC X(4).
           05  ORD-NOTE-KANA           PIC X(12).
           05  ORD-TRAILER.
               10  ORD-END             PIC X(2).
