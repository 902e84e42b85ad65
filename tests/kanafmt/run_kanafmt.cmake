# Runs kanafmt once and checks what it did.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DARGS=a|b|c          its arguments, separated by |
#   -DINPUT=file          standard input (default: empty)
#   -DEXIT=n              the exit status expected
#   -DOUTPUT=file         standard output must equal this file, byte for byte
#   -DSTDOUT=regex        standard output must match
#   -DSTDERR=regex        standard error must match (default: must be empty)
#   -DWORK=dir            where the output is kept
string(REPLACE "|" ";" args "${ARGS}")
if(NOT INPUT)
    set(INPUT "${WORK}/empty")
    file(WRITE "${INPUT}" "")
endif()
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")  # Wine's own messages are not kanafmt's
endif()
set(out "${WORK}/stdout")
set(err "${WORK}/stderr")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${args}
    INPUT_FILE "${INPUT}" OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULT_VARIABLE status)
file(READ "${err}" err_text)
file(READ "${out}" out_text)
set(problems "")
if(NOT "${status}" STREQUAL "${EXIT}")
    string(APPEND problems "exit status ${status}, expected ${EXIT}\n")
endif()
if(OUTPUT)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${out}" "${OUTPUT}" RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "standard output (${out}) differs from ${OUTPUT}\n")
    endif()
endif()
if(DEFINED STDOUT AND NOT out_text MATCHES "${STDOUT}")
    string(APPEND problems "standard output does not match: ${STDOUT}\n")
endif()
if(DEFINED STDERR)
    if(NOT err_text MATCHES "${STDERR}")
        string(APPEND problems "standard error does not match: ${STDERR}\n")
    endif()
elseif(NOT err_text STREQUAL "")
    string(APPEND problems "unexpected standard error\n")
endif()
if(problems)
    message(FATAL_ERROR "kanafmt ${args}\n${problems}--- stdout:\n${out_text}\n--- stderr:\n${err_text}")
endif()
