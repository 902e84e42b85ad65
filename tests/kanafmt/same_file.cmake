# same_file(CASE OUT EXPECTED): appends to `problems` in the caller's scope
# when the file OUT differs from the file EXPECTED, naming CASE.  The files
# are compared byte for byte (a CMake string would drop carriage returns).
function(same_file case out expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${out}" "${expected}" RESULT_VARIABLE differs)
    if(differs)
        set(problems "${problems}${case}: ${out} differs from ${expected}\n" PARENT_SCOPE)
    endif()
endfunction()
