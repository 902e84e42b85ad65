      * A writer's input files: the lines of values, and the test's
      * translation of display bytes to EBCDIC (158 bytes and the 158
      * they become).
       FD  IN-FILE.
       01  IN-LINE                     PIC X(400).
       FD  XLATE-FILE.
       01  XLATE-RECORD.
           05  XLATE-FROM              PIC X(158).
           05  XLATE-TO                PIC X(158).
