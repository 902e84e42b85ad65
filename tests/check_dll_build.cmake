# drelmox.dll as the host needs it, read with the cross toolchain's objdump:
#   - exactly two exports: mcn_main @1 and tkvercn1 @2, in a table named
#     drelmox.dll;
#   - no import directory, no imported DLL, no delayed imports;
#   - the entry point is the module's own load entry, "return 1": a move of 1
#     into eax and a return, and nothing before it;
#   - no TLS directory, no .tls, .CRT, .ctors or .dtors section, and no
#     object of the module holds a static constructor or destructor;
#   - neither the source nor the build folder appears in it.
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DMODULE=bin/drelmox.dll
#         -DOBJECTS="a.obj|b.obj" -DFOLDER=/path/of/checkout -P check_dll_build.cmake

include("${CMAKE_CURRENT_LIST_DIR}/check_build_common.cmake")

run(headers "${OBJDUMP}" -p "${MODULE}")
string(REPLACE "\n" ";" lines "${headers}")

# The data directories: import, IAT, delay import and TLS must be empty.
foreach(entry "1:Import Directory" "c:Import Address Table Directory"
        "d:Delay Import Directory" "9:Thread Storage Directory")
    string(REGEX MATCH "^([0-9a-f]):(.*)$" _ "${entry}")
    set(number "${CMAKE_MATCH_1}")
    set(what "${CMAKE_MATCH_2}")
    if(NOT headers MATCHES "\nEntry ${number} 0+ 0+ ${what}")
        list(APPEND faults "the ${what} is not empty")
    endif()
endforeach()
if(headers MATCHES "DLL Name: ([^\n]*)")
    list(APPEND faults "it imports from ${CMAKE_MATCH_1}")
endif()

# The export table.  objdump lists the name table by index into the address
# table (older binutils) or by index and ordinal ("+base[n]", newer ones).
if(NOT headers MATCHES "Name[ \t]+[0-9a-f]+ drelmox.dll\n")
    list(APPEND faults "the export table is not named drelmox.dll")
endif()
if(NOT headers MATCHES "Ordinal Base[ \t]+([0-9]+)")
    message(FATAL_ERROR "no export table in ${MODULE}:\n${headers}")
endif()
set(base "${CMAKE_MATCH_1}")
string(REGEX MATCH "\n\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" _ "${headers}")
string(REPLACE "\n" ";" name_lines "${CMAKE_MATCH_1}")
set(exports "")
foreach(line IN LISTS name_lines)
    if(line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (\\+base\\[ *([0-9]+)\\] )?([^ ]+)$")
        if("${CMAKE_MATCH_3}" STREQUAL "")
            math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
        else()
            set(ordinal "${CMAKE_MATCH_3}")
        endif()
        list(APPEND exports "${CMAKE_MATCH_4}@${ordinal}")
    endif()
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "mcn_main@1;tkvercn1@2")
    list(APPEND faults "the exports are [${exports}], not [mcn_main@1;tkvercn1@2]")
endif()
if(NOT headers MATCHES "Export Address Table[ \t]+0+2\n")
    list(APPEND faults "the export address table does not hold exactly two entries")
endif()

# The entry point: its instructions up to the first return.  Optimised, that
# is "mov $0x1,%eax; ret"; unoptimised, the same inside a frame of its own.
# Either way: 1 into eax, no call or jump, no store outside its own frame.
string(REGEX MATCH "\nAddressOfEntryPoint[ \t]+([0-9a-f]+)\n" _ "${headers}")
set(entry "${CMAKE_MATCH_1}")
if(NOT entry MATCHES "[1-9a-f]")
    list(APPEND faults "there is no entry point")
else()
    string(REGEX MATCH "\nImageBase[ \t]+([0-9a-f]+)\n" _ "${headers}")
    math(EXPR start "0x${CMAKE_MATCH_1} + 0x${entry}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR stop "${start} + 64" OUTPUT_FORMAT HEXADECIMAL)
    run(code "${OBJDUMP}" -d --no-show-raw-insn "--start-address=${start}" "--stop-address=${stop}" "${MODULE}")
    string(REGEX MATCHALL "\n +[0-9a-f]+:\t[^\n]*" lines "${code}")
    set(body "")
    set(returns_one OFF)
    set(returned OFF)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n +[0-9a-f]+:\t" "" line "${line}")
        string(REGEX REPLACE "[ \t]+" " " line "${line}")
        list(APPEND body "${line}")
        if(line MATCHES "^retq?$")
            set(returned ON)
            break()
        elseif(line MATCHES "^mov \\$0x1,%eax$")
            set(returns_one ON)
        elseif(line MATCHES "^(call|jmp|j[a-z]+|int|syscall) ")
            list(APPEND faults "the entry point calls or jumps: ${line}")
            break()
        elseif(line MATCHES ",[^,]*\\(" AND NOT line MATCHES ",(-?0x[0-9a-f]+)?\\(%r[bs]p\\)$")
            list(APPEND faults "the entry point writes outside its frame: ${line}")
        endif()
    endforeach()
    if(NOT returned OR NOT returns_one)
        list(APPEND faults "the entry point does not just return 1: [${body}]")
    endif()
endif()

# Sections: nothing that a language runtime would run at load.
set(runtime_sections "^(\\.tls|\\.CRT|\\.ctors|\\.dtors|\\.init_array|\\.fini_array)")
run(sections "${OBJDUMP}" -h "${MODULE}")
string(REGEX MATCHALL "\n +[0-9]+ ([^ ]+)" names "${sections}")
foreach(name IN LISTS names)
    string(REGEX REPLACE "^\n +[0-9]+ " "" name "${name}")
    if(name MATCHES "${runtime_sections}|^\\.idata")
        list(APPEND faults "the DLL has a section ${name}")
    endif()
endforeach()
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
    run(sections "${OBJDUMP}" -h "${object}")
    string(REGEX MATCHALL "\n +[0-9]+ ([^ ]+)" names "${sections}")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "^\n +[0-9]+ " "" name "${name}")
        if(name MATCHES "${runtime_sections}")
            get_filename_component(file "${object}" NAME)
            list(APPEND faults "${file} has a section ${name}: a static constructor or TLS")
        endif()
    endforeach()
endforeach()

# No trace of the folders it was built in.
check_no_path("${FOLDER}")

verdict("exports mcn_main @1 and tkvercn1 @2, imports nothing, entry returns 1, no TLS or constructors")
