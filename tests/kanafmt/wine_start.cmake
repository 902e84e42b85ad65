# Under Wine, on a machine loaded with the other tests, a program now and
# then ends with exit status 1 and nothing at all on either stream (seen in
# damaged_runs, twice in some 2,000 runs of the suite's, once for a copy
# whose changed byte nothing reads, and in threads_same for a run with
# --threads 8 whose --threads 1 twin ran; never when the same runs are
# repeated on an idle machine).  kanafmt ends every run with exit status 1
# with a line of its own, so such a run is Wine's start of the program, not
# kanafmt's: the scripts run it once more, and say so.
#
# wine_start_failed(VAR STATUS OUT ERR): VAR is TRUE where the program ran
# under the emulator and ended so (exit status STATUS, OUT and ERR what it
# wrote on its two streams).
function(wine_start_failed var status out err)
    if(EMULATOR AND status STREQUAL "1" AND out STREQUAL "" AND err STREQUAL "")
        set(${var} TRUE PARENT_SCOPE)
    else()
        set(${var} FALSE PARENT_SCOPE)
    endif()
endfunction()
