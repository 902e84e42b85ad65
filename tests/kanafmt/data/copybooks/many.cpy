       01  R.
           05  A  OCCURS 5000 TIMES.
               10  B  OCCURS 5000 TIMES.
                   15  C  PIC X.
