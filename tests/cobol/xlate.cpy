      * The test's translation of display bytes to EBCDIC: 158 bytes
      * and the 158 they become.
       FD  XLATE-FILE.
       01  XLATE-RECORD.
           05  XLATE-FROM              PIC X(158).
           05  XLATE-TO                PIC X(158).
