# One table of cases, each run with --threads 1 and with --threads 8: both
# must give the same output, the same messages in the same order, the same
# --show lines and report and the same exit status, and that of the case.
# Large generated inputs fall in many chunks; small ones show a case plainly.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DEXAMPLES=file       the UTF-8 examples, the values the input is made of
#   -DBAD=file            three values, the second not valid UTF-8
#   -DFULLWIDTH=file      the examples in full-width katakana
#   -DDATA=dir            the small inputs (tests/kanafmt/data)
#   -DWORK=dir            where the input and the outputs are kept
include("${CMAKE_CURRENT_LIST_DIR}/wine_start.cmake")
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
# The same under a header that names its columns.
file(WRITE "${WORK}/header.csv" "kana,x,y\n${csv_text}")
# The same with full-width katakana, for the warnings given once an input.
file(READ "${FULLWIDTH}" fullwidth)
string(REPEAT "${fullwidth}\n" 200 block)
string(REPEAT "${block}${bad}" 26 text)
file(WRITE "${WORK}/fullwidth.txt" "${text}")

# Runs the program into name.out and name.err (both into name.out when
# `together` is set, as 2>&1 gives them); once more where Wine did not start
# it (wine_start.cmake), and says so.
function(run name)
    set(errors "${WORK}/${name}.err")
    if(together)
        set(errors "${WORK}/${name}.out")
    endif()
    foreach(attempt 1 2)
        execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGN}
            OUTPUT_FILE "${WORK}/${name}.out" ERROR_FILE "${errors}" RESULT_VARIABLE status)
        set(not_started FALSE)
        if(attempt EQUAL 1 AND status STREQUAL "1")
            file(READ "${WORK}/${name}.out" out)
            file(READ "${errors}" err)
            wine_start_failed(not_started "${status}" "${out}" "${err}")
        endif()
        if(NOT not_started)
            break()
        endif()
        string(REPLACE ";" " " command "${ARGN}")
        message(STATUS "${command}: not started under the emulator; run again")
    endforeach()
    set(${name}_status "${status}" PARENT_SCOPE)
endfunction()

set(problems "")

# check(name EXIT n [STDERR re] [OUTPUT file] [ONCE re] ARGS a...)
#   STDERR   standard error of --threads 1 must match (default: empty)
#   OUTPUT   standard output must equal this file
#   ONCE     a warning that must come once for each of the two inputs
function(check name)
    cmake_parse_arguments(C "" "EXIT;STDERR;OUTPUT;ONCE" "ARGS" ${ARGN})
    run(one --threads 1 ${C_ARGS})
    run(eight --threads 8 ${C_ARGS})
    set(p "")
    file(READ "${WORK}/one.err" err)
    if(DEFINED C_STDERR)
        if(NOT err MATCHES "${C_STDERR}")
            string(APPEND p "${name}: the messages of --threads 1 do not match ${C_STDERR}:\n${err}\n")
        endif()
    elseif(NOT err STREQUAL "")
        string(APPEND p "${name}: unexpected messages:\n${err}\n")
    endif()
    if(C_ONCE)
        string(REGEX MATCHALL "${C_ONCE}" given "${err}")
        list(LENGTH given count)
        if(NOT count EQUAL 2)
            string(APPEND p "${name}: ${count} warnings '${C_ONCE}', expected 2, one for each input\n")
        endif()
    endif()
    if(NOT one_status STREQUAL C_EXIT OR NOT eight_status STREQUAL C_EXIT)
        string(APPEND p "${name}: exit status ${one_status} and ${eight_status}, expected ${C_EXIT}\n")
    endif()
    if(C_OUTPUT)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/one.out" "${C_OUTPUT}"
            RESULT_VARIABLE differs)
        if(differs)
            string(APPEND p "${name}: standard output of --threads 1 differs from ${C_OUTPUT}\n")
        endif()
    endif()
    foreach(stream out err)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
            "${WORK}/one.${stream}" "${WORK}/eight.${stream}" RESULT_VARIABLE differs)
        if(differs)
            string(APPEND p "${name}: standard ${stream} of --threads 1 and --threads 8 differ "
                "(${WORK}/${name}-one.${stream}, ${WORK}/${name}-eight.${stream})\n")
        endif()
    endforeach()
    if(p)
        foreach(stream out err)
            file(RENAME "${WORK}/one.${stream}" "${WORK}/${name}-one.${stream}")
            file(RENAME "${WORK}/eight.${stream}" "${WORK}/${name}-eight.${stream}")
        endforeach()
    endif()
    set(problems "${problems}${p}" PARENT_SCOPE)
endfunction()

# together(name ARGS a...): both streams into one file, as a terminal or
# 2>&1 takes them.  The results reach it in whole pieces of 64 KiB, as
# through a buffer of that length, the rest at the end: every message that
# comes before the end of the results stands after a whole number of
# pieces of them.  The same on 1 and 8 threads.  (An input without CR:
# file(READ) drops them.)
function(together name)
    cmake_parse_arguments(C "" "" "ARGS" ${ARGN})
    set(together TRUE)
    run(one --threads 1 ${C_ARGS})
    run(eight --threads 8 ${C_ARGS})
    set(p "")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/one.out" "${WORK}/eight.out"
        RESULT_VARIABLE differs)
    if(differs)
        string(APPEND p "${name}: the results and messages of --threads 1 and --threads 8 differ "
            "(${WORK}/${name}-one.out, ${WORK}/${name}-eight.out)\n")
    endif()
    # The results before each message, and all of them.
    file(READ "${WORK}/one.out" rest)
    string(LENGTH "${rest}" results)
    set(before "")
    set(at 0)
    string(FIND "${rest}" "kanafmt: " start)
    while(NOT start EQUAL -1)
        math(EXPR at "${at} + ${start}")
        list(APPEND before ${at})
        string(SUBSTRING "${rest}" ${start} -1 rest)
        string(FIND "${rest}" "\n" end)
        math(EXPR end "${end} + 1")
        math(EXPR results "${results} - ${end}")
        string(SUBSTRING "${rest}" ${end} -1 rest)
        string(FIND "${rest}" "kanafmt: " start)
    endwhile()
    list(LENGTH before messages)
    if(messages LESS 3)
        string(APPEND p "${name}: ${messages} messages, expected more\n")
    endif()
    foreach(at IN LISTS before)
        math(EXPR part "${at} % 65536")
        if(NOT part EQUAL 0 AND NOT at EQUAL results)
            string(APPEND p "${name}: a message after ${at} bytes of the ${results} bytes of results\n")
        endif()
    endforeach()
    if(p)
        file(RENAME "${WORK}/one.out" "${WORK}/${name}-one.out")
        file(RENAME "${WORK}/eight.out" "${WORK}/${name}-eight.out")
    endif()
    set(problems "${problems}${p}" PARENT_SCOPE)
endfunction()

# Files that cannot be opened: more of them in a row than chunks are in
# flight, each message in its place.
set(missing "")
foreach(i RANGE 1 40)
    list(APPEND missing "${WORK}/no-such-file-${i}")
endforeach()

# UTF-8 lines, with files that cannot be opened between two inputs.
# The report gives each input's errors by the first and the last, shown
# or not.
check(lines EXIT 1 ARGS --utf8 --report --width 12 "${WORK}/large.txt" ${missing} "${WORK}/large.txt"
    STDERR "cannot open .*no-such-file-40.*further errors not shown\n.*  input [^\n]*large.txt\n    errors +52, the first in value 2203, the last in value 57330\n  input [^\n]*large.txt\n    errors +52, .*kana left in the output")
# Fixed-length records, the last one short.
check(records EXIT 1 ARGS --record-length 13 --fixed --width 30 --report "${WORK}/large.txt"
    STDERR "large.txt:[0-9]+: the last record is [0-9]+ bytes.*kana left in the output")
# Each value shown beside its result.
check(show EXIT 1 ARGS --utf8 --fold --show --width 12 "${WORK}/large.txt"
    STDERR "large.txt:[0-9]+: not valid UTF-8 at byte 1.*further errors not shown\n$")
# Fields of CSV records.
check(csv EXIT 1 ARGS --utf8 --csv --column 2,1 --report --width 12 "${WORK}/large.csv"
    STDERR "large.csv:27: the record has 1 field, no column 2. written unchanged.*further errors not shown\n.*column 2\n.*column 1\n")
# The same with files that cannot be opened between two inputs, results and
# messages in one file.
together(csv_together ARGS --utf8 --csv --column 2,1 --width 12 "${WORK}/large.csv" ${missing} "${WORK}/large.csv")
# The record numbers of --show are those of the messages, the header
# record 1; the report counts the header among the records.
check(show_csv EXIT 1 ARGS --utf8 --csv --header --column 2 --show --width 12 "${WORK}/large.csv"
    STDERR "large.csv:27: the record has 1 field, no column 2. written unchanged")
check(header_report EXIT 1 ARGS --utf8 --csv --header --column x,kana --report "${WORK}/header.csv"
    STDERR "header.csv:28: the record has 1 field, no column x.*records read +43201  \\(headers included\\)\n  records written +43201  \\(headers included\\)\n")
# A --column name the header lacks, in every place of the list: nothing
# of the input is formatted, though the other names are there.
foreach(list zz,kana,x kana,zz,x kana,x,zz)
    check(column_missing_${list} EXIT 1 ARGS --utf8 --csv --header --column ${list} "${WORK}/header.csv"
        OUTPUT "${WORK}/header.csv"
        STDERR "^kanafmt: [^\n]*header.csv:1: the header has no column named 'zz'. its columns are 'kana', 'x', 'y'. the records of this input are written unchanged\n$")
    string(REPLACE "kana" "a" small "${list}")
    string(REPLACE "x" "b" small "${small}")
    check(column_missing_small_${small} EXIT 1 ARGS --csv --header --column ${small} "${DATA}/three.csv"
        OUTPUT "${DATA}/three.csv"
        STDERR "^kanafmt: [^\n]*three.csv:1: the header has no column named 'zz'. its columns are 'a', 'b', 'c'. the records of this input are written unchanged\n$")
endforeach()
# A --column name the header holds twice is ambiguous: nothing of the
# input is formatted.
file(WRITE "${WORK}/twice.csv" "kana,x,kana\nｱ,ｲ,ｳ\n")
check(column_twice EXIT 1 ARGS --utf8 --csv --header --column x,kana "${WORK}/twice.csv"
    OUTPUT "${WORK}/twice.csv"
    STDERR "^kanafmt: [^\n]*twice.csv:1: the header names two columns 'kana': columns 1 and 3. the records of this input are written unchanged\n$")
# The report says what of each input was copied unchanged.
check(column_missing_report EXIT 1 ARGS --utf8 --csv --header --column zz --report "${WORK}/header.csv"
    "${WORK}/header.csv"
    STDERR "\n  input [^\n]*header.csv\n    errors +1, in record 1\n    copied unchanged +from record 1 at offset 0 \\(0x0\\): 1600009 bytes, 43201 records\n  input [^\n]*header.csv\n")
# The warnings given once an input: full-width katakana without --fold,
# at its first record, among the errors.
check(warnings EXIT 1 ARGS --utf8 --report "${WORK}/fullwidth.txt" "${WORK}/fullwidth.txt"
    STDERR "^kanafmt: [^\n]*fullwidth.txt:1: full-width katakana are left as they are. --fold converts them\n"
    ONCE "full-width katakana are left")
# UTF-8 read as Shift-JIS: one warning for each input whose first 64 KiB
# are valid UTF-8 (those of large.txt are not).
check(lookalike EXIT 0 ARGS "${WORK}/fullwidth.txt" "${WORK}/large.txt" "${WORK}/fullwidth.txt"
    STDERR "^kanafmt: [^\n]*fullwidth.txt: looks like UTF-8. use --utf8\n" ONCE "txt: looks like UTF-8")
# Shift-JIS read with --utf8: one warning for the input, and the data
# error of the value; no full-width hint, though the bytes of 上が (8F E3
# 82 AA) hold those of オ in UTF-8 (E3 82 AA).
check(not_utf8 EXIT 1 ARGS --utf8 "${DATA}/kanji_not_utf8.sjis" OUTPUT "${DATA}/kanji_not_utf8.sjis"
    STDERR "^kanafmt: [^\n]*kanji_not_utf8.sjis: does not look like UTF-8. without --utf8 it is read as Shift-JIS\nkanafmt: [^\n]*kanji_not_utf8.sjis:1: not valid UTF-8 at byte 1. the value is written unchanged\n$")
# Whether an input is UTF-8 is told from its first 64 KiB alike wherever
# they end: each line again and again past 64 KiB, after as many leading
# bytes as the line has, so that they end at every byte of its characters.
# Shift-JIS and EUC-JP read with --utf8, UTF-8 read as Shift-JIS.
foreach(encoding sjis euc-jp utf8)
    file(READ "${DATA}/tokyo.${encoding}" line)
    string(REPEAT "${line}" 11000 text)
    string(LENGTH "${line}" length)
    math(EXPR last "${length} - 1")
    foreach(lead RANGE 0 ${last})
        string(REPEAT "x" ${lead} leading)
        file(WRITE "${WORK}/tokyo.${encoding}" "${leading}${text}")
        if(encoding STREQUAL "utf8")
            check(cut_${encoding}_${lead} EXIT 0 ARGS "${WORK}/tokyo.${encoding}"
                STDERR "^kanafmt: [^\n]*tokyo.utf8: looks like UTF-8. use --utf8\n$")
        else()
            check(cut_${encoding}_${lead} EXIT 1 ARGS --utf8 --encoding ${encoding} "${WORK}/tokyo.${encoding}"
                STDERR "^kanafmt: [^\n]*tokyo.${encoding}: does not look like UTF-8. without --utf8 it is read as ")
        endif()
    endforeach()
endforeach()
# A file without katakana comes out as it went in: CRLF kept, the blanks
# at the end of a line kept, the last line without a line end given none.
check(no_katakana EXIT 0 ARGS "${DATA}/no_kana.sjis" OUTPUT "${DATA}/no_kana.sjis")
# --show writes control characters in a visible form: one line for each
# value, one tab between the value and the result (EBCDIC 25 is a line
# feed); an EBCDIC result without the record's blanks at its end.
file(WRITE "${WORK}/controls.show" "ｱ\\tb\\x0D\\x01ｲ\tA\\tb\\x0D\\x01I\nｳ\tU\n")
check(show_controls EXIT 0 ARGS --show "${DATA}/controls.sjis" OUTPUT "${WORK}/controls.show")
file(WRITE "${WORK}/controls.ebcdic.show" "ｱ\\nｲ\tA\\nI\n")
check(show_controls_ebcdic EXIT 0 ARGS --show --encoding ebcdic "${DATA}/controls.ebcdic"
    OUTPUT "${WORK}/controls.ebcdic.show")

if(problems)
    message(FATAL_ERROR "${problems}")
endif()
