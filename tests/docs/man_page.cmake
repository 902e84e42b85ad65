# The man page: its title names this version, groff reads it without a
# warning, `cmake --install` puts it in share/man/man1 of the prefix, and
# `man kanafmt` finds it there with the prefix's share/man on MANPATH; in
# the C locale it reads without a warning, and at no width is an option name
# broken at a line's end.
#
#   -DBUILD=dir   the build folder     -DPAGE=file   docs/kanafmt.1
#   -DWORK=dir    the install prefix   -DVERSION=v   the project's version
include("${CMAKE_CURRENT_LIST_DIR}/../install_into.cmake")
find_program(MAN man)
find_program(GROFF groff)
if(NOT MAN OR NOT GROFF)
    message(FATAL_ERROR "man and groff are needed (Debian: man-db; tools/install-packages installs it)")
endif()
set(problems "")
file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"drelmox ${VERSION}\"")
    string(APPEND problems "${PAGE}: its .TH line names another version than ${VERSION}: ${title}\n")
endif()
execute_process(COMMAND "${GROFF}" -k -man -ww -z -Tutf8 "${PAGE}"
    OUTPUT_VARIABLE out ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR warnings)
    string(APPEND problems "groff on ${PAGE} (exit ${status}):\n${warnings}\n")
endif()
install_into("${BUILD}" "${WORK}")
if(NOT EXISTS "${WORK}/share/man/man1/kanafmt.1")
    string(APPEND problems "cmake --install put no share/man/man1/kanafmt.1 in ${WORK}\n")
endif()
set(ENV{MANPATH} "${WORK}/share/man")
set(ENV{MANWIDTH} 80)
set(ENV{LANG} C.UTF-8)
execute_process(COMMAND "${MAN}" -P cat kanafmt
    OUTPUT_VARIABLE page ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT page MATCHES "kanafmt - format half-width katakana as romaji"
   OR NOT page MATCHES "EXIT STATUS")
    string(APPEND problems "man kanafmt with MANPATH=${WORK}/share/man (exit ${status}):\n${page}${err}\n")
endif()
# In the C locale man renders for ascii: the page reads without a warning,
# all in ASCII (the examples that need UTF-8 say so in place of themselves).
set(ENV{LC_ALL} C)
execute_process(COMMAND "${MAN}" -l -P cat "${PAGE}" OUTPUT_VARIABLE page ERROR_VARIABLE err RESULT_VARIABLE status)
unset(ENV{LC_ALL})
if(NOT status EQUAL 0 OR err OR page MATCHES "[^\t\n -~]")
    string(APPEND problems "LC_ALL=C man -l ${PAGE} (exit ${status}) warns or writes what is not ASCII:\n${err}\n")
endif()
# An option name is never broken at the end of a line, at any width.
foreach(width RANGE 40 120 5)
    set(ENV{MANWIDTH} ${width})
    execute_process(COMMAND "${MAN}" -l -P cat "${PAGE}" OUTPUT_VARIABLE page RESULT_VARIABLE status)
    string(REGEX MATCH "(^|[\n (/])--?[a-z0-9]+(-[a-z0-9]+)*(-|‐)\n[^\n]*" broken "${page}")
    if(broken)
        string(APPEND problems "MANWIDTH=${width} man -l ${PAGE} breaks an option name:${broken}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
