       01  R.
           05  A  PIC X(4).
           05  P  USAGE POINTER.
