      * Binary items aligned (SYNC): the slack bytes before each, and
      * the sizes of binary items by their digits; then a table of
      * tables.
       01  SYNC-RECORD.
           05  S-CODE                  PIC X.
           05  S-AMOUNT                PIC S9(4) COMP SYNC.
           05  S-KANA                  PIC X(3).
           05  S-TOTAL                 PIC S9(9) COMP SYNC.
           05  S-NAME-KANA             PIC X(9).
           05  S-SMALL                 PIC 9(2) COMP SYNC.
           05  S-MARK                  PIC X(7).
           05  S-BIG                   PIC S9(12) COMP SYNC.
           05  S-RATE                  COMP-2 SYNC.
           05  S-TAIL-KANA             PIC X(7).
           05  S-FLOAT                 COMP-1 SYNC.
           05  S-ENTRY OCCURS 2 TIMES.
               10  E-KANA              PIC X(3).
               10  E-COUNT             PIC S9(6) COMP SYNC.
           05  S-LAST-KANA             PIC X(5).
           05  S-GRID OCCURS 2 TIMES.
               10  G-NAME              PIC X(4).
               10  G-CELL OCCURS 3 TIMES.
                   15  C-KANA          PIC X(2).
                   15  C-NUM           PIC 9(2).
