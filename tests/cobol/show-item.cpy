      * Prints the item that W-PTR points at, W-SIZE bytes: its name,
      * its offset in the record, its length and its bytes in hex.
       SHOW-ITEM.
           COMPUTE W-OFF = W-PTR-NUM - W-BASE
           MOVE 1 TO W-HP
           PERFORM VARYING W-I FROM 1 BY 1 UNTIL W-I > W-SIZE
               COMPUTE W-BYTE = FUNCTION ORD(W-RECORD-BYTES(
                   W-OFF + W-I : 1)) - 1
               DIVIDE W-BYTE BY 16 GIVING W-HI REMAINDER W-LO
               MOVE W-DIGITS(W-HI + 1 : 1) TO W-HEX(W-HP : 1)
               MOVE W-DIGITS(W-LO + 1 : 1) TO W-HEX(W-HP + 1 : 1)
               ADD 2 TO W-HP
           END-PERFORM
           DISPLAY FUNCTION TRIM(W-NAME) "|" W-OFF "|" W-SIZE "|"
               W-HEX(1 : W-HP - 1).
