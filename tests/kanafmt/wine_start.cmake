# Under Wine, on a machine loaded with the other tests, a program now and
# then does not start.  Two forms have been seen, never when the same runs
# are repeated on an idle machine:
# - the program ends with exit status 1 and nothing at all on either stream
#   (in damaged_runs, twice in some 2,000 runs of the suite's, once for a
#   copy whose changed byte nothing reads; in threads_same for a run with
#   --threads 8 whose --threads 1 twin ran).  kanafmt ends every run with
#   exit status 1 with a line of its own, so this is Wine's start of the
#   program, not kanafmt's;
# - kanafmt --about cannot start the run of itself that checks the module
#   (CreateProcess fails with ERROR_INTERNAL_ERROR, 1359) and says so, with
#   the verdict NOT CHECKED (seen once, in about_crash_in_main).
# The scripts run such a run once more, and say so.
#
# wine_start_failed(VAR STATUS OUT ERR): VAR is TRUE where the program ran
# under the emulator and ended so (exit status STATUS, OUT and ERR what it
# wrote on its two streams).
function(wine_start_failed var status out err)
    set(${var} FALSE PARENT_SCOPE)
    if(EMULATOR AND status STREQUAL "1")
        if((out STREQUAL "" AND err STREQUAL "") OR out MATCHES "\nverdict +NOT CHECKED: ")
            set(${var} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()
