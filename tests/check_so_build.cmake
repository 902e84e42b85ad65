# drelmox.so as the host needs it: it exports mcn_main and tkvercn1 and no
# other symbol, needs neither libstdc++ nor libgcc_s, and holds no trace of the
# folders it was built in.
#
#   cmake -DNM=nm -DREADELF=readelf -DMODULE=bin/drelmox.so
#         -DFOLDER=/path/of/checkout -P check_so_build.cmake
# An empty FOLDER skips the path check.

set(faults "")

function(run output)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "'${ARGN}' failed (${result}): ${err}")
    endif()
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

run(symbols "${NM}" -D --defined-only "${MODULE}")
string(REPLACE "\n" ";" lines "${symbols}")
set(exports "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]* *([A-Za-z]) (.+)$")
        list(APPEND exports "${CMAKE_MATCH_2}:${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "mcn_main:T;tkvercn1:T")
    list(APPEND faults "its dynamic symbols are [${exports}], not the functions [mcn_main;tkvercn1]")
endif()

run(dynamic "${READELF}" -d "${MODULE}")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(needed "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\[([^]]+)\\]$" "\\1" library "${entry}")
    list(APPEND needed "${library}")
    if(library MATCHES "^(libstdc\\+\\+|libgcc_s)")
        list(APPEND faults "it needs ${library}")
    endif()
endforeach()

if(NOT FOLDER STREQUAL "")
    file(READ "${MODULE}" bytes HEX)
    string(HEX "${FOLDER}" folder)
    string(FIND "${bytes}" "${folder}" at)
    if(at GREATER_EQUAL 0)
        list(APPEND faults "it holds the path ${FOLDER}")
    endif()
endif()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${MODULE} is not as the host needs it:\n  ${text}")
endif()
message(STATUS "${MODULE}: exports only mcn_main and tkvercn1, needs [${needed}]")
