# The man page: its title names this version, groff reads it without a
# warning, `cmake --install` puts it in share/man/man1 of the prefix, and
# `man kanafmt` finds it there with the prefix's share/man on MANPATH.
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
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
