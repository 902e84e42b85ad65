# Records longer than --max-record-length: each is a data error naming its
# file and record, and is copied through unchanged, while the records around
# it are formatted.  One is long enough that it is handed out in pieces (it
# does not fit the reader's buffer), the last one has no line end and is
# found whole at the end of the input; both must come out byte for byte.
# So must a CSV header over the limit.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DWORK=dir            where the input and the outputs are kept
include("${CMAKE_CURRENT_LIST_DIR}/same_file.cmake")
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
set(limit 1048576)
string(REPEAT "ｱ" 1100000 long)   # 3.3 MB
string(REPEAT "ｳ" 500000 last)    # 1.5 MB, no line end
file(WRITE "${WORK}/long.txt" "ｱ\n${long}\r\nｲ\n${last}")

set(problems "")
foreach(mode threads1 threads4 show)
    if(mode STREQUAL show)
        set(args --utf8 --show --threads 1)
        set(expected "ｱ\tA\n[longer than ${limit} bytes]\t[not formatted]\nｲ\tI\n[longer than ${limit} bytes]\t[not formatted]\n")
    else()
        string(REPLACE "threads" "" n "${mode}")
        set(args --utf8 --threads ${n})
        set(expected "A\n${long}\r\nI\n${last}")
    endif()
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${args} --max-record-length ${limit} "${WORK}/long.txt"
        OUTPUT_FILE "${WORK}/${mode}.out" ERROR_VARIABLE err RESULT_VARIABLE status)
    file(WRITE "${WORK}/${mode}.expected" "${expected}")
    same_file("${mode}" "${WORK}/${mode}.out" "${WORK}/${mode}.expected")
    set(message "kanafmt: [^\n]*long.txt:([24]): the record is longer than ${limit} bytes \\(--max-record-length\\); copied unchanged\n")
    if(NOT err MATCHES "^${message}${message}$" OR NOT CMAKE_MATCH_1 STREQUAL "2" OR NOT CMAKE_MATCH_2 STREQUAL "4")
        string(APPEND problems "${mode}: standard error is not the two messages of records 2 and 4:\n${err}\n")
    endif()
    if(NOT status EQUAL 1)
        string(APPEND problems "${mode}: exit status ${status}, expected 1\n")
    endif()
endforeach()

# A CSV header over the limit is no header: a record copied unchanged, and
# the columns are chosen by number.
file(WRITE "${WORK}/long.csv" "${long},kana\n1,ｱ\n")
foreach(threads 1 4)
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --threads ${threads} --utf8 --csv --header --column 2
        --max-record-length ${limit} "${WORK}/long.csv"
        OUTPUT_FILE "${WORK}/csv${threads}.out" ERROR_VARIABLE err RESULT_VARIABLE status)
    file(WRITE "${WORK}/csv.expected" "${long},kana\n1,A\n")
    same_file("CSV, ${threads} threads" "${WORK}/csv${threads}.out" "${WORK}/csv.expected")
    if(NOT status EQUAL 1 OR NOT err MATCHES "^kanafmt: [^\n]*long.csv:1: the record is longer than ${limit} bytes[^\n]*\n$")
        string(APPEND problems "CSV, ${threads} threads: exit ${status}, standard error:\n${err}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
