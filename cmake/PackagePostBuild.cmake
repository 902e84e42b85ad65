# Run by cpack after it made the package: makes it reproducible.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND "${CPACK_DRELMOX_PYTHON}" "${CPACK_DRELMOX_NORMALIZE}" "${package}" "${CPACK_DRELMOX_EPOCH}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not make ${package} reproducible")
    endif()
endforeach()
