       01  R.
           05  N  PIC S9(2).
           05  T  OCCURS 1 TO 3 DEPENDING ON N.
               10  K  PIC X(2).
