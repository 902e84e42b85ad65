      * SHOW-ITEM for the item :ITEM:, its name in W-NAME.
           SET W-PTR TO ADDRESS OF :ITEM:
           MOVE LENGTH OF :ITEM: TO W-SIZE
           PERFORM SHOW-ITEM
