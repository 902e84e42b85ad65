# kanafmt on every copy in damaged/many/ (module_copies.cmake): --about and a
# run with --module.  Each must end in words: --about with exit 1 and a NOT
# SOUND verdict, or exit 0 and "sound" where the byte changed is one nothing
# reads; a run with exit 1 and one "kanafmt: " line naming the copy, or exit
# 0.  A run may also go on until it is stopped (30 s) when --about found the
# copy NOT SOUND: a damaged module can loop, which no check can tell.  A
# signal, another exit status or a missing verdict fails the test.
#
# A run that Wine did not start (wine_start.cmake) is run once more, and
# counted; the second must end in words.
#
# Under Wine a run may also end by Wine's hand, where --about found the copy
# NOT SOUND: a copy whose code leaves the stack pointer wrong faults where no
# exception can be delivered (Wine then ends the program with exit status 5
# or a segmentation fault of its own, and nothing of kanafmt's; Windows
# ends it too).  The run's first check reaches such code with values the
# input does not hold.
#
# Built with the address sanitizer, the module runs the sanitizer's own
# set-up as it loads, which stops a damaged copy with its report and exit 1
# before kanafmt sees a fault: that counts as an end in words too.
#
#   -DPROGRAM=kanafmt -DCOPIES=dir -DINPUT=file [-DEMULATOR=...] [-DSTEP=n: every n-th copy]
#   [-DSANITIZED=ON]
include("${CMAKE_CURRENT_LIST_DIR}/wine_start.cmake")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
if(NOT STEP)
    set(STEP 1)
endif()
file(GLOB copies "${COPIES}/many/*")
list(SORT copies)
set(index 0)
set(bad "")
set(about_sound 0)
set(about_not_sound 0)
set(run_ran 0)
set(run_refused 0)
set(run_faulted 0)
set(run_sanitizer 0)
set(run_wine_ended 0)
set(run_hung 0)
set(reruns 0)

# Runs the command; once more where Wine did not start it.
macro(run_program seconds)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
        TIMEOUT ${seconds})
    wine_start_failed(not_started "${status}" "${out}" "${err}")
    if(not_started)
        math(EXPR reruns "${reruns} + 1")
        execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
            TIMEOUT ${seconds})
    endif()
endmacro()

foreach(copy IN LISTS copies)
    math(EXPR keep "${index} % ${STEP}")
    math(EXPR index "${index} + 1")
    if(NOT keep EQUAL 0)
        continue()
    endif()
    get_filename_component(name "${copy}" NAME)
    run_program(120 ${EMULATOR} "${PROGRAM}" --about "${copy}")
    set(not_sound OFF)
    if(status STREQUAL "1" AND out MATCHES "\nverdict +NOT SOUND: [^\n]+\n$")
        math(EXPR about_not_sound "${about_not_sound} + 1")
        set(not_sound ON)
    elseif(status STREQUAL "0" AND out MATCHES "\nverdict +sound: [^\n]+\n$")
        math(EXPR about_sound "${about_sound} + 1")
    else()
        string(APPEND bad "--about ${name}: ended with '${status}'\n${out}${err}\n")
    endif()
    run_program(30 ${EMULATOR} "${PROGRAM}" --utf8 --module "${copy}" "${INPUT}")
    if(status STREQUAL "0")
        math(EXPR run_ran "${run_ran} + 1")
    elseif(status STREQUAL "1" AND err MATCHES "^kanafmt: [^\n]*${name}[^\n]*\n$" AND NOT err MATCHES " faulted with ")
        math(EXPR run_refused "${run_refused} + 1")
    elseif(status STREQUAL "1" AND err MATCHES "^kanafmt: the module [^\n]*${name} faulted with [^\n]+ checks it\n$")
        math(EXPR run_faulted "${run_faulted} + 1")
    elseif(not_sound AND status MATCHES "[Kk]illed|[Tt]imeout")
        math(EXPR run_hung "${run_hung} + 1")
    elseif(EMULATOR AND not_sound AND status MATCHES "^(5|Segmentation fault)$" AND NOT err MATCHES "kanafmt: ")
        math(EXPR run_wine_ended "${run_wine_ended} + 1")
    elseif(EMULATOR AND not_sound AND status STREQUAL "5" AND
           err MATCHES "^kanafmt: [^\n]*${name}[^\n]*\nwine: Unhandled page fault [^\n]*\n")
        # Refused, and then ended by Wine as the process ended: seen for one
        # copy, whose fault comes in Wine's own code after it is unloaded.
        math(EXPR run_wine_ended "${run_wine_ended} + 1")
    elseif(SANITIZED AND status STREQUAL "1" AND err MATCHES "AddressSanitizer")
        math(EXPR run_sanitizer "${run_sanitizer} + 1")
    else()
        string(APPEND bad "--module ${name}: ended with '${status}'\n${err}\n")
    endif()
endforeach()
message(STATUS "--about: ${about_not_sound} NOT SOUND, ${about_sound} sound; --module: ${run_refused} refused, "
    "${run_faulted} faulted, ${run_ran} ran, ${run_hung} stopped after 30 s, ${run_sanitizer} stopped by the sanitizer, "
    "${run_wine_ended} ended by Wine; "
    "${reruns} run again, not started under the emulator")
if(bad)
    message(FATAL_ERROR "${bad}")
endif()
