      * What SHOW-ITEM works with.
       01  W-PTR-AREA.
           05  W-PTR                   USAGE POINTER.
       01  W-PTR-NUM REDEFINES W-PTR-AREA PIC S9(18) COMP-5.
       01  W-BASE                      PIC S9(18) COMP-5.
       01  W-OFF                       PIC 9(6).
       01  W-SIZE                      PIC 9(6).
       01  W-NAME                      PIC X(40).
       01  W-HEX                       PIC X(800).
       01  W-HP                        PIC 9(4).
       01  W-I                         PIC 9(4).
       01  W-BYTE                      PIC 9(3).
       01  W-HI                        PIC 99.
       01  W-LO                        PIC 99.
       01  W-DIGITS                    PIC X(16)
               VALUE "0123456789ABCDEF".
       01  W-IN-NAME                   PIC X(400).
       01  W-OUT-NAME                  PIC X(400).
       01  W-XLATE-NAME                PIC X(400).
       01  W-EOF                       PIC X VALUE "N".
       01  W-N                         PIC 9(8) VALUE 0.
       01  W-E                         PIC 9(4).
