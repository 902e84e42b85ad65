# Makes the module files of kanafmt's module tests, in WORK:
#
#   damaged/    the damaged copies that kanafmt_damaged_modules writes
#               (damaged/many/ the copies cut short and changed at many offsets)
#   listed/     the module beside a SHA256SUMS whose line for it is right
#   mislisted/  the module beside a SHA256SUMS whose line for it gives the
#               digest of its first half
#
#   -DMAKER=path   kanafmt_damaged_modules; -DEMULATOR=... runs it (Wine)
#   -DMODULE=path  the built module
#   -DWORK=dir
# The SHA256SUMS lines are written as the release package writes them, with
# CMake's own SHA-256.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/damaged/many" "${WORK}/listed" "${WORK}/mislisted")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
execute_process(COMMAND ${EMULATOR} "${MAKER}" "${MODULE}" "${WORK}/damaged" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kanafmt_damaged_modules ended with ${status}")
endif()

get_filename_component(name "${MODULE}" NAME)
get_filename_component(extension "${MODULE}" LAST_EXT)
file(SHA256 "${MODULE}" sound)
file(SHA256 "${WORK}/damaged/half${extension}" half)
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" other)
foreach(folder listed mislisted)
    file(COPY_FILE "${MODULE}" "${WORK}/${folder}/${name}")
endforeach()
file(WRITE "${WORK}/listed/SHA256SUMS" "${other}  LICENSE\n${sound}  ${name}\n${other}  kanafmt\n")
file(WRITE "${WORK}/mislisted/SHA256SUMS" "${other}  LICENSE\n${half}  ${name}\n${sound}  kanafmt\n")
