# What the two module build checks share: running a tool, collecting faults,
# the path check, and the verdict.

set(faults "")

function(run output)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "'${ARGN}' failed (${result}): ${err}")
    endif()
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

# A fault when the module's bytes hold the folder `folder`.
macro(check_no_path folder)
    file(READ "${MODULE}" _bytes HEX)
    string(HEX "${folder}" _folder)
    string(FIND "${_bytes}" "${_folder}" _at)
    if(_at GREATER_EQUAL 0)
        list(APPEND faults "it holds the path ${folder}")
    endif()
endmacro()

# Fails with every fault found, or reports `summary`.
macro(verdict summary)
    if(faults)
        list(JOIN faults "\n  " _text)
        message(FATAL_ERROR "${MODULE} is not as the host needs it:\n  ${_text}")
    endif()
    message(STATUS "${MODULE}: ${summary}")
endmacro()
