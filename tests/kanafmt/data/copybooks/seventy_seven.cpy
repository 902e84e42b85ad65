       77  COUNTER  PIC X(4).
           05  X  PIC X.
