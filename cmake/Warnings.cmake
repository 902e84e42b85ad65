# Warnings on and treated as errors, for the project's own targets.
function(drelmox_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 -Werror)
endfunction()
