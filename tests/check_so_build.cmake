# drelmox.so as the host needs it: it exports mcn_main and tkvercn1 and no
# other symbol, needs neither libstdc++ nor libgcc_s, and holds no trace of the
# folders it was built in.
#
#   cmake -DNM=nm -DREADELF=readelf -DMODULE=bin/drelmox.so
#         -DFOLDER=/path/of/checkout -P check_so_build.cmake
# An empty FOLDER skips the path check.

include("${CMAKE_CURRENT_LIST_DIR}/check_build_common.cmake")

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
    check_no_path("${FOLDER}")
endif()

verdict("exports only mcn_main and tkvercn1, needs [${needed}]")
