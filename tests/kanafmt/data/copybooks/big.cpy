       01  BIG.
           05  A  PIC X(20000000).
