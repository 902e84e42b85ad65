# Installs the build into a folder of its own, as the README tells users to
# (cmake --install BUILD --prefix FOLDER), and runs the kanafmt found there:
# it finds the module beside itself, and --about finds it sound and listed
# rightly in the SHA256SUMS installed with it.
#
#   -DBUILD=dir           the build folder
#   -DPROGRAM=name        kanafmt's file name; -DEMULATOR=... runs it (Wine)
#   -DMODULE=name         the module's file name
#   -DWORK=dir            the install prefix
include("${CMAKE_CURRENT_LIST_DIR}/../install_into.cmake")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
install_into("${BUILD}" "${WORK}")
execute_process(COMMAND ${EMULATOR} "${WORK}/${PROGRAM}" --about "${WORK}/${MODULE}"
    OUTPUT_VARIABLE about ERROR_VARIABLE err RESULT_VARIABLE status)
execute_process(COMMAND ${EMULATOR} "${WORK}/${PROGRAM}" --utf8 INPUT_FILE "${INPUT}"
    OUTPUT_VARIABLE romaji ERROR_VARIABLE err2 RESULT_VARIABLE status2)
set(problems "")
if(NOT status EQUAL 0 OR NOT about MATCHES "\nSHA256SUMS +matches the line in [^\n]*SHA256SUMS\n.*\nverdict +sound: ")
    string(APPEND problems "--about of the installed module (exit ${status}):\n${about}${err}\n")
endif()
if(NOT status2 EQUAL 0 OR NOT romaji STREQUAL "KYA\n")
    string(APPEND problems "the installed kanafmt on ｷｬ (exit ${status2}): ${romaji}${err2}\n")
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
