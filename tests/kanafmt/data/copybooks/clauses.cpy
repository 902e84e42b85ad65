      * Clauses that are read and take no room: VALUE, 88 levels over
      * several lines, KEY and INDEXED BY, JUSTIFIED, BLANK WHEN ZERO.
       01  STOCK-RECORD.
           05  ST-STATE                PIC X VALUE 'A'.
               88  ST-OPEN             VALUE 'A' 'B'
                                             'C' THRU 'F'.
               88  ST-SHUT             VALUES ARE 'X', 'Y'.
           05  ST-COUNT                PIC 9(2) VALUE ZERO.
           05  ST-ITEM OCCURS 3 TIMES
                   ASCENDING KEY IS ST-CODE
                   INDEXED BY ST-X ST-Y.
               10  ST-CODE             PIC X(3).
               10  ST-KANA             PIC X(6) JUSTIFIED RIGHT.
               10  ST-PRICE            PIC ZZZ9.99 BLANK WHEN ZERO.
           05  ST-RATE                 USAGE IS COMPUTATIONAL-2
                                       SYNCHRONIZED LEFT.
           05  ST-NOTE                 PICTURE IS X(4) VALUE "N""B".
