# Runs kanafmt on one large generated input with --threads 1 and with
# --threads 8, and checks that both give the same output, the same messages
# in the same order, the same report and the same exit status.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DEXAMPLES=file       the UTF-8 examples, the values the input is made of
#   -DBAD=file            three values, the second not valid UTF-8
#   -DFULLWIDTH=file      the examples in full-width katakana
#   -DWORK=dir            where the input and the outputs are kept
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()

# About 2 MB: blocks of some 80 KB of the examples (LF and CRLF lines, an
# empty line, values cut by --width, katakana left unconverted), each block
# followed by a value that is not valid UTF-8 and one with no Shift-JIS form,
# so that errors fall in many chunks and more of them than are shown.  The
# last line has no line end.
file(READ "${EXAMPLES}" values)
file(READ "${BAD}" bad)
string(REPLACE "\n" "\r\n" crlf "${values}")
string(REPEAT "${values}\n${crlf}ｱ ﾃｨ ｧ ｰ\nﾄｩ ｽｨ\nｸｨ\nﾃﾞｨ ﾄｩ\n" 40 block)
string(REPEAT "${block}\n${bad}ﾀﾅｶ 한 ｶﾅ\n" 26 text)
file(WRITE "${WORK}/large.txt" "${text}ﾃｨｰ")
# About 1.6 MB of CSV: each value quoted beside a quoted field that holds a
# line end and a doubled quote, so that chunks are cut where a line ends
# inside a record too; a record without the second field now and then.
string(REPLACE "\n" "\",\"x\ny\"\"z\",end\n\"" csv_records "${values}")
string(REPEAT "\"${csv_records}last\",x\nshort\n" 1600 csv_text)
file(WRITE "${WORK}/large.csv" "${csv_text}")
# The same with full-width katakana, for the warnings given once an input.
file(READ "${FULLWIDTH}" fullwidth)
string(REPEAT "${fullwidth}\n" 200 block)
string(REPEAT "${block}${bad}" 26 text)
file(WRITE "${WORK}/fullwidth.txt" "${text}")

function(run name)
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGN}
        OUTPUT_FILE "${WORK}/${name}.out" ERROR_FILE "${WORK}/${name}.err" RESULT_VARIABLE status)
    set(${name}_status "${status}" PARENT_SCOPE)
endfunction()

set(problems "")
# Files that cannot be opened: more of them in a row than chunks are in
# flight, each message in its place.
set(missing "")
foreach(i RANGE 1 40)
    list(APPEND missing "${WORK}/no-such-file-${i}")
endforeach()
# UTF-8 lines, with files that cannot be opened between two inputs; then
# fixed-length records, the last one short; then each value shown beside
# its result; then fields of CSV records; then the warnings given once an
# input.
foreach(mode lines records show csv show_csv warnings lookalike)
    set(exit 1)
    set(once "")  # a warning that must come once for each of the two inputs
    if(mode STREQUAL warnings)
        # Full-width katakana without --fold: one warning for each input,
        # at its first record, among the errors.
        set(args --utf8 --report "${WORK}/fullwidth.txt" "${WORK}/fullwidth.txt")
        set(expected "^kanafmt: [^\n]*fullwidth.txt:1: full-width katakana are left as they are; --fold converts them\n")
        set(once "full-width katakana are left")
    elseif(mode STREQUAL lookalike)
        # UTF-8 read as Shift-JIS: one warning for each input, whose first
        # 64 KiB are valid UTF-8 (those of large.txt are not).
        set(args "${WORK}/fullwidth.txt" "${WORK}/large.txt" "${WORK}/fullwidth.txt")
        set(expected "^kanafmt: [^\n]*fullwidth.txt: looks like UTF-8; use --utf8\n")
        set(once "txt: looks like UTF-8")
        set(exit 0)
    elseif(mode STREQUAL lines)
        set(args --utf8 --report --width 12 "${WORK}/large.txt" ${missing} "${WORK}/large.txt")
        set(expected "cannot open .*no-such-file-40.*further errors not shown\n.*kana left in the output")
    elseif(mode STREQUAL csv)
        set(args --utf8 --csv --column 2,1 --report --width 12 "${WORK}/large.csv")
        set(expected "large.csv:27: the record has 1 field, no column 2; written unchanged.*further errors not shown\n.*column 2\n.*column 1\n")
    elseif(mode STREQUAL show_csv)
        # The record numbers of --show are those of the messages: the
        # header is record 1.
        set(args --utf8 --csv --header --column 2 --show --width 12 "${WORK}/large.csv")
        set(expected "large.csv:27: the record has 1 field, no column 2; written unchanged")
    elseif(mode STREQUAL show)
        set(args --utf8 --fold --show --width 12 "${WORK}/large.txt")
        set(expected "large.txt:[0-9]+: not valid UTF-8 at byte 1.*further errors not shown\n$")
    else()
        set(args --record-length 13 --fixed --width 30 --report "${WORK}/large.txt")
        set(expected "large.txt:[0-9]+: the last record is [0-9]+ bytes.*kana left in the output")
    endif()
    run(one --threads 1 ${args})
    run(eight --threads 8 ${args})
    file(READ "${WORK}/one.err" err)
    if(NOT err MATCHES "${expected}")
        string(APPEND problems "${mode}: the messages of --threads 1 do not match ${expected}:\n${err}\n")
    endif()
    if(once)
        string(REGEX MATCHALL "${once}" given "${err}")
        list(LENGTH given count)
        if(NOT count EQUAL 2)
            string(APPEND problems "${mode}: ${count} warnings '${once}', expected 2, one for each input\n")
        endif()
    endif()
    if(NOT one_status STREQUAL exit OR NOT eight_status STREQUAL exit)
        string(APPEND problems "${mode}: exit status ${one_status} and ${eight_status}, expected ${exit}\n")
    endif()
    foreach(stream out err)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
            "${WORK}/one.${stream}" "${WORK}/eight.${stream}" RESULT_VARIABLE differs)
        if(differs)
            file(RENAME "${WORK}/eight.${stream}" "${WORK}/${mode}-eight.${stream}")
            file(RENAME "${WORK}/one.${stream}" "${WORK}/${mode}-one.${stream}")
            string(APPEND problems "${mode}: standard ${stream} of --threads 1 and --threads 8 differ "
                "(${WORK}/${mode}-one.${stream}, ${WORK}/${mode}-eight.${stream})\n")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
