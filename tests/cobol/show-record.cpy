      * The line "RECORD n" of the next record, :RECORD:, and its own
      * line: the offsets of its items are counted from its start.
           ADD 1 TO W-N
           DISPLAY "RECORD " W-N
           SET W-PTR TO ADDRESS OF :RECORD:
           MOVE W-PTR-NUM TO W-BASE
           MOVE LENGTH OF :RECORD: TO W-SIZE
           PERFORM SHOW-ITEM
