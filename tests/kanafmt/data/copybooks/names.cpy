      * A person of examples/names.*.dat: an id, the reading in code
      * page 290, the name in double-byte EBCDIC.
       01  PERSON.
           05  P-ID                    PIC 9(6).
           05  P-READING               PIC X(20).
           05  P-NAME                  PIC X(22).
