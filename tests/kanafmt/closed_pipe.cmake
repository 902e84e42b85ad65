# Runs kanafmt into a pipe whose reader goes away after a few bytes
# (kanafmt ... | head -c 10), and checks that it ends without a message,
# with the status EXIT.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DARGS=a|b|c          its arguments, separated by |
#   -DEXIT=status         SIGPIPE on Linux, 1 on Windows
#   -DREAD=n              the bytes the reader takes before it goes
string(REPLACE "|" ";" args "${ARGS}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${args} COMMAND head -c ${READ}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE statuses)
list(GET statuses 0 status)
string(LENGTH "${out}" got)
set(problems "")
if(NOT "${status}" STREQUAL "${EXIT}")
    string(APPEND problems "kanafmt ended with ${status}, expected ${EXIT}\n")
endif()
if(NOT got EQUAL READ)
    string(APPEND problems "the reader got ${got} bytes, expected ${READ}\n")
endif()
if(NOT err STREQUAL "")
    string(APPEND problems "unexpected standard error\n")
endif()
if(problems)
    message(FATAL_ERROR "kanafmt ${args} | head -c ${READ}\n${problems}--- stderr:\n${err}")
endif()
