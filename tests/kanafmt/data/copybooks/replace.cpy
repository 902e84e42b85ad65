       01  R.
           REPLACE ==A== BY ==B==.
           05  A  PIC X(4).
