       01  R.
           05  N  PIC 9.
           05  T  OCCURS 1 TO 3 DEPENDING ON N.
               10  K  PIC X(3).
           05  B  PIC S9(4) COMP SYNC.
