# An input that is the output file is refused, with a message and exit
# status 1, and the other inputs are formatted: read while its results are
# appended to it, it would grow without end.  The output is appended to it
# (>>), written over it from its start (1<>), and appended to it while it is
# standard input; on 1 thread and on 8.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DINPUT=file          the values of the inputs
#   -DWORK=dir            where the inputs are kept
include("${CMAKE_CURRENT_LIST_DIR}/wine_start.cmake")
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
file(READ "${INPUT}" values)
set(other "${WORK}/other.txt")
file(WRITE "${other}" "${values}")
# What the other input gives alone.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "${other}" OUTPUT_VARIABLE formatted RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kanafmt ${other}: exit status ${status}")
endif()
# Written over the file from its start, it leaves what lies beyond it.
string(LENGTH "${formatted}" length)
string(LENGTH "${values}" values_length)
set(values_left "")
if(length LESS values_length)
    string(SUBSTRING "${values}" ${length} -1 values_left)
endif()

set(file "${WORK}/same.txt")
set(problems "")
# case(name SHELL redirection ARGS ... EXPECT contents SHOWN name)
function(case name)
    cmake_parse_arguments(C "" "SHELL;EXPECT;SHOWN" "ARGS" ${ARGN})
    foreach(threads 1 8)
        foreach(attempt 1 2)
            file(WRITE "${file}" "${values}")
            execute_process(COMMAND sh -c "\"\$@\" ${C_SHELL}" sh ${EMULATOR} "${PROGRAM}" --threads ${threads}
                ${C_ARGS} ERROR_VARIABLE err RESULT_VARIABLE status)
            wine_start_failed(not_started "${status}" "" "${err}")
            if(NOT not_started OR attempt EQUAL 2)
                break()
            endif()
            message(STATUS "${name}: not started under the emulator; run again")
        endforeach()
        set(p "")
        if(NOT status STREQUAL "1")
            string(APPEND p "exit status ${status}, expected 1\n")
        endif()
        if(NOT err STREQUAL "kanafmt: ${C_SHOWN}: input file is output file\n")
            string(APPEND p "messages: ${err}\n")
        endif()
        file(READ "${file}" got)
        if(NOT got STREQUAL C_EXPECT)
            string(APPEND p "the file holds:\n${got}\n")
        endif()
        if(p)
            string(APPEND problems "${name}, --threads ${threads}:\n${p}")
        endif()
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

case(appended SHELL ">> '${file}'" ARGS "${file}" "${other}"
    EXPECT "${values}${formatted}" SHOWN "${file}")
case(written_over SHELL "1<> '${file}'" ARGS "${file}" "${other}"
    EXPECT "${formatted}${values_left}" SHOWN "${file}")
case(standard_input SHELL "< '${file}' >> '${file}'" ARGS - "${other}"
    EXPECT "${values}${formatted}" SHOWN "(standard input)")

if(problems)
    message(FATAL_ERROR "${problems}")
endif()
