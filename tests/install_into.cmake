# install_into(BUILD PREFIX [COMPONENT]): `cmake --install BUILD --prefix
# PREFIX` into an empty PREFIX, as the README tells users to, or of the one
# component (`package`: the release package's folder); the script stops
# where the install fails.  For the test scripts that look at what an
# install holds.
function(install_into build prefix)
    file(REMOVE_RECURSE "${prefix}")
    set(component "")
    if(ARGC GREATER 2)
        set(component --component "${ARGV2}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}" ${component}
        OUTPUT_VARIABLE installed ERROR_VARIABLE installed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install failed:\n${installed}")
    endif()
endfunction()
