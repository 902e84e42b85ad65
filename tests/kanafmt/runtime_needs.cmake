# What the Linux kanafmt and drelmox.so need of the system: kanafmt only the
# C library and libgcc_s (the C++ runtime is linked in), and neither a
# newer glibc than the README gives for it.
#
#   cmake -DREADELF=readelf -DOBJDUMP=objdump -DPROGRAM=bin/kanafmt
#         -DMODULE=bin/drelmox.so -DREADME=README.md -P runtime_needs.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../check_build_common.cmake")

run(dynamic "${READELF}" -d "${PROGRAM}")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\[([^]]+)\\]$" "\\1" library "${entry}")
    if(NOT library MATCHES "^(libc\\.so\\.6|ld-linux-x86-64\\.so\\.2|libgcc_s\\.so\\.1)$")
        list(APPEND faults "${PROGRAM} needs ${library}")
    endif()
endforeach()

file(READ "${README}" readme)
foreach(file IN ITEMS PROGRAM MODULE)
    get_filename_component(name "${${file}}" NAME)
    run(symbols "${OBJDUMP}" -T "${${file}}")
    if(symbols MATCHES "GLIBCXX_|CXXABI_")
        list(APPEND faults "${name} needs the C++ runtime (libstdc++)")
    endif()
    string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
    list(TRANSFORM versions REPLACE "^GLIBC_" "")
    list(REMOVE_DUPLICATES versions)
    list(SORT versions COMPARE NATURAL ORDER DESCENDING)
    list(GET versions 0 newest)
    if(NOT readme MATCHES "`${name}` needs glibc ([0-9.]+) or later")
        list(APPEND faults "the README does not say which glibc ${name} needs (\"`${name}` needs glibc ${newest} or later\")")
    elseif(NOT CMAKE_MATCH_1 VERSION_EQUAL newest)
        list(APPEND faults "the README says ${name} needs glibc ${CMAKE_MATCH_1}; it needs GLIBC_${newest}")
    endif()
    string(APPEND summary " ${name}: glibc ${newest};")
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "needs no libstdc++;${summary}")
