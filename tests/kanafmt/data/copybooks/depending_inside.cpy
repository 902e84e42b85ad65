       01  R.
           05  T  OCCURS 1 TO 3 DEPENDING ON N.
               10  N  PIC 9.
               10  K  PIC X(2).
