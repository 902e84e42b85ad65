       01  R.
           05  A  OCCURS 50000 TIMES.
               10  B  OCCURS 50000 TIMES.
                   15  C  PIC X(10).
