      * A writer's files: the lines of values, the records written, the
      * translation, each named by an argument.
           SELECT IN-FILE ASSIGN TO W-IN-NAME
               ORGANIZATION LINE SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO W-OUT-NAME
               ORGANIZATION SEQUENTIAL.
           SELECT XLATE-FILE ASSIGN TO W-XLATE-NAME
               ORGANIZATION SEQUENTIAL.
