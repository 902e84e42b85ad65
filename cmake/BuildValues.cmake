# The values the build writes into the module's records and its version
# resource.  They come from the project version, the commit and
# SOURCE_DATE_EPOCH (by default the commit's own time), never from the clock,
# so two builds of one commit give the same bytes.
#
# Sets DRELMOX_<NAME> for every value and checks each against the form the
# host expects; a value that does not fit stops the configure step.

function(drelmox_check name value regex)
    if(NOT value MATCHES "${regex}")
        message(FATAL_ERROR
            "drelmox: the build value ${name} is \"${value}\", which does not have "
            "the form the host reads (${regex}). Check the project version "
            "(major 0-9, minor 0-99, patch 0-9) and SOURCE_DATE_EPOCH.")
    endif()
endfunction()

find_package(Git QUIET)
set(_commit "")
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse HEAD
        OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET RESULT_VARIABLE _git_result)
    if(NOT _git_result EQUAL 0)
        set(_commit "")
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --absolute-git-dir
        OUTPUT_VARIABLE _git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Configure again when a new commit is made or checked out.
    foreach(_f HEAD logs/HEAD)
        if(_git_dir AND EXISTS "${_git_dir}/${_f}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_git_dir}/${_f}")
        endif()
    endforeach()
endif()
if(NOT _commit MATCHES "^[0-9a-f]+$")
    set(_commit "0000000000000000000000000000000000000000")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
elseif(NOT _commit MATCHES "^0+$")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
    set(_epoch 0)
endif()
drelmox_check(SOURCE_DATE_EPOCH "${_epoch}" "^[0-9]+$")

# string(TIMESTAMP) reads SOURCE_DATE_EPOCH from the environment.
set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
string(TIMESTAMP _year "%Y" UTC)
string(TIMESTAMP _ymd "%Y%m%d" UTC)
string(TIMESTAMP _month "%b" UTC)
string(TIMESTAMP _weekday "%a" UTC)
string(TIMESTAMP _day "%d" UTC)
string(TIMESTAMP _time "%H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
string(REGEX REPLACE "^0" " " _day "${_day}")

set(_major "${PROJECT_VERSION_MAJOR}")
set(_minor "${PROJECT_VERSION_MINOR}")
set(_patch "${PROJECT_VERSION_PATCH}")
drelmox_check(PROJECT_VERSION "${_major}.${_minor}.${_patch}" "^[0-9]\\.[0-9][0-9]?\\.[0-9]$")
string(LENGTH "${_minor}" _len)
if(_len EQUAL 1)
    set(_minor "0${_minor}")
endif()
string(SUBSTRING "${_commit}" 0 7 _commit7)
string(SUBSTRING "${_commit}" 0 6 _commit6)
string(SUBSTRING "${_commit}" 0 10 _commit10)
string(TOUPPER "${_commit}" _commit_upper)

set(DRELMOX_COMMIT "${_commit}")
set(DRELMOX_BUILD_TIME "${_epoch}")
set(DRELMOX_VERSION_TEXT "${_major}.${_minor}")
set(DRELMOX_RELEASE_16 "${_major}.${_minor}.${_ymd}.0${_patch}")
set(DRELMOX_RELEASE_18 "DX${DRELMOX_RELEASE_16}")
set(DRELMOX_BUILD_DATE "${_month} ${_day} ${_year}")
set(DRELMOX_BUILD_DATE_TIME "${_weekday} ${_month} ${_day} ${_time} UTC ${_year}")
set(DRELMOX_BUILD_TAG "drelmox/${_commit6}")
set(DRELMOX_BUILD_TAG_5 "v${_major}${_minor}${_patch}")
set(DRELMOX_BUILD_ID_7 "${_commit7}")
set(DRELMOX_BUILD_ID_19 "v${_major}-${_minor}-0${_patch}/${_commit10}")
set(DRELMOX_BUILD_ID_47 "DX${_major}${_minor}0${_patch}${_commit_upper}")
set(DRELMOX_LEGAL_NOTICE
    "Copyright (c) ${_year} The drelmox developers. Licensed under the MIT License.")

drelmox_check(version "${DRELMOX_VERSION_TEXT}" "^[0-9]\\.[0-9][0-9]$")
drelmox_check(release_16 "${DRELMOX_RELEASE_16}" "^[0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.]$")
drelmox_check(release_18 "${DRELMOX_RELEASE_18}" "^[0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.][0-9A-Z.]$")
drelmox_check(build_date "${DRELMOX_BUILD_DATE}" "^[A-Z][a-z][a-z] [ 1-3][0-9] [0-9][0-9][0-9][0-9]$")
drelmox_check(build_date_time "${DRELMOX_BUILD_DATE_TIME}"
    "^[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] UTC [0-9][0-9][0-9][0-9]$")
drelmox_check(build_tag "${DRELMOX_BUILD_TAG}" "^[a-z0-9-]+/[a-z0-9-]+$")
string(LENGTH "${DRELMOX_BUILD_TAG}" _len)
drelmox_check(build_tag_length "${_len}" "^14$")
drelmox_check(build_tag_5 "${DRELMOX_BUILD_TAG_5}" "^[a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9]$")
drelmox_check(build_id_7 "${DRELMOX_BUILD_ID_7}" "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
string(LENGTH "${DRELMOX_BUILD_ID_19}" _len)
drelmox_check(build_id_19 "${_len}:${DRELMOX_BUILD_ID_19}" "^19:[A-Za-z0-9/-]+$")
string(LENGTH "${DRELMOX_BUILD_ID_47}" _len)
drelmox_check(build_id_47 "${_len}:${DRELMOX_BUILD_ID_47}" "^47:[A-Za-z0-9]+$")
drelmox_check(legal_notice "${DRELMOX_LEGAL_NOTICE}" "^[ -~]+$")

# The Windows version resource.  Its texts sit between double quotes in the
# resource script, so they are printable ASCII without a quote or backslash.
set(DRELMOX_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
set(DRELMOX_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
set(DRELMOX_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
set(DRELMOX_COMPANY_NAME "The drelmox developers")
set(DRELMOX_PRODUCT_NAME "drelmox")
set(DRELMOX_FILE_DESCRIPTION "drelmox: the $KANA format module")
set(DRELMOX_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(DRELMOX_PRODUCT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
foreach(_name COMPANY_NAME PRODUCT_NAME FILE_DESCRIPTION FILE_VERSION PRODUCT_VERSION LEGAL_NOTICE)
    drelmox_check(${_name} "${DRELMOX_${_name}}" "^[] !#-[^-~]+$")
endforeach()

configure_file("${PROJECT_SOURCE_DIR}/module/build_values.h.in"
    "${PROJECT_BINARY_DIR}/generated/build_values.h" @ONLY)
message(STATUS "drelmox: build ${DRELMOX_RELEASE_18}, commit ${DRELMOX_BUILD_ID_7}, "
    "time ${DRELMOX_BUILD_TIME} (${DRELMOX_BUILD_DATE_TIME})")
