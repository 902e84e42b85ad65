# Where lines end, wherever their line feeds and carriage returns fall:
# the reader looks at 64 bytes at a time, hands the pipeline 32 KiB at a
# time and reads 1 MiB at a time.  Each input is written back unchanged
# (its values are not katakana), and --show gives each value without its
# line end, a carriage return of the value shown as \x0D.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DWORK=dir            where the inputs and the outputs are kept
include("${CMAKE_CURRENT_LIST_DIR}/same_file.cmake")
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()

# add_line(VAR VALUE END): appends the line to VAR's input, and what --show
# gives for it to VAR_shown.
function(add_line var value end)
    string(REPLACE "\r" "\\x0D" shown "${value}")
    set(${var} "${${var}}${value}${end}" PARENT_SCOPE)
    set(${var}_shown "${${var}_shown}${shown}\t${shown}\n" PARENT_SCOPE)
endfunction()

# Lines of 0 to 129 bytes, so that line feeds fall on every byte of a block
# and CRLFs are split between two: with LF, with CRLF, with a carriage
# return that ends no line, and with one just before a CRLF, which is part
# of the value.  The last line has no line end and ends in a carriage
# return.  Some 35 KB: more than one piece for the pipeline.
set(blocks "")
set(blocks_shown "")
foreach(kind lf crlf cr_alone cr_before_crlf)
    foreach(length RANGE 0 129)
        string(REPEAT "x" ${length} x)
        if(kind STREQUAL lf)
            add_line(blocks "${x}" "\n")
        elseif(kind STREQUAL crlf)
            add_line(blocks "${x}" "\r\n")
        elseif(kind STREQUAL cr_alone)
            add_line(blocks "${x}\rx" "\n")
        else()
            add_line(blocks "${x}\r" "\r\n")
        endif()
    endforeach()
endforeach()
add_line(blocks "x\r" "")

# A CRLF whose carriage return is the last byte of the first 32 KiB, and
# one whose carriage return is the last byte of the first 1 MiB read, ending
# a line begun long before it.
set(reads "")
set(reads_shown "")
string(REPEAT "x" 32757 x)
add_line(reads "${x}" "\n")
add_line(reads "xxxxxxxxx" "\r\n")
string(LENGTH "${reads}" length)
math(EXPR length "1048575 - ${length}")
string(REPEAT "x" ${length} x)
add_line(reads "${x}" "\r\n")
add_line(reads "x" "\r\n")
add_line(reads "" "\r\n")
add_line(reads "x" "")

set(problems "")
foreach(input blocks reads)
    file(WRITE "${WORK}/${input}.txt" "${${input}}")
    file(WRITE "${WORK}/${input}.shown" "${${input}_shown}")
    foreach(threads 1 4)
        foreach(show "" --show)
            set(name "${input}${show}.threads${threads}")
            execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --threads ${threads} ${show} "${WORK}/${input}.txt"
                OUTPUT_FILE "${WORK}/${name}.out" ERROR_VARIABLE err RESULT_VARIABLE status)
            if(show)
                set(expected "${WORK}/${input}.shown")
            else()
                set(expected "${WORK}/${input}.txt")
            endif()
            same_file("${name}" "${WORK}/${name}.out" "${expected}")
            if(NOT status EQUAL 0 OR NOT err STREQUAL "")
                string(APPEND problems "${name}: exit status ${status}, standard error:\n${err}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
