       01  WORK-RECORD.
           05  WORK-CODE          PICTURE X.
           05  COMP-TABLE OCCURS 10 TIMES.
               10  COMP-TYPE      PICTURE X.
               10  COMP-PAY       PICTURE S9(4)V99 COMP SYNC.
               10  COMP-HRS       PICTURE S9(3) COMP SYNC.
               10  COMP-NAME      PICTURE X(5).
