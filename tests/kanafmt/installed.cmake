# Installs the build into a folder of its own, in one of its two layouts,
# and runs the kanafmt found there: it finds the module by itself, and
# --about finds it sound and listed rightly in the SHA256SUMS installed
# beside it.  Every file lies where the layout puts it, and no other file is
# installed.
#
#   -DBUILD=dir           the build folder
#   -DPROGRAM=name        kanafmt's file name; -DEMULATOR=... runs it (Wine)
#   -DMODULE=name         the module's file name
#   -DCOMPONENT=name      the component installed (package), or none: all
#   -DBIN=dir -DMODULE_DIR=dir -DDOC=dir -DMAN=dir
#                         where the layout puts the program, the module,
#                         README.md, LICENSE, the guide and the examples, and
#                         the man page (man1/kanafmt.1), below the prefix
#   -DEXAMPLES=dir        the source's examples/, for the names installed
#   -DINPUT=file          a UTF-8 input, ｷｬ
#   -DWORK=dir            the install prefix
include("${CMAKE_CURRENT_LIST_DIR}/../install_into.cmake")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
install_into("${BUILD}" "${WORK}" ${COMPONENT})
set(problems "")

set(expected "${BIN}/${PROGRAM}" "${MODULE_DIR}/${MODULE}" "${MODULE_DIR}/SHA256SUMS" "${DOC}/README.md"
    "${DOC}/LICENSE" "${DOC}/docs/kanafmt.md" "${MAN}/man1/kanafmt.1")
file(GLOB examples RELATIVE "${EXAMPLES}" "${EXAMPLES}/*.txt" "${EXAMPLES}/*.csv" "${EXAMPLES}/*.dat")
list(TRANSFORM examples PREPEND "${DOC}/examples/")
list(APPEND expected ${examples})
list(TRANSFORM expected REPLACE "^\\./" "")
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " installed_lines "${installed}")
    string(REPLACE ";" "\n  " expected_lines "${expected}")
    string(APPEND problems "the install holds\n  ${installed_lines}\nand not\n  ${expected_lines}\n")
endif()

execute_process(COMMAND ${EMULATOR} "${WORK}/${BIN}/${PROGRAM}" --about "${WORK}/${MODULE_DIR}/${MODULE}"
    OUTPUT_VARIABLE about ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT about MATCHES "\nSHA256SUMS +matches the line in [^\n]*SHA256SUMS\n.*\nverdict +sound: ")
    string(APPEND problems "--about of the installed module (exit ${status}):\n${about}${err}\n")
endif()
execute_process(COMMAND ${EMULATOR} "${WORK}/${BIN}/${PROGRAM}" --utf8 INPUT_FILE "${INPUT}"
    OUTPUT_VARIABLE romaji ERROR_VARIABLE err2 RESULT_VARIABLE status2)
if(NOT status2 EQUAL 0 OR NOT romaji STREQUAL "KYA\n")
    string(APPEND problems "the installed kanafmt on ｷｬ (exit ${status2}): ${romaji}${err2}\n")
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
