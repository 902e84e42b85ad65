      * A table whose elements hold a table of variable length: every
      * element as long as the count makes it.
       01  NESTED.
           05  M  PIC 9.
           05  OUTER OCCURS 2 TIMES.
               10  INNER OCCURS 1 TO 3 DEPENDING ON M.
                   15  K  PIC X(2).
               10  TAG  PIC X.
           05  TAIL  PIC X(2).
