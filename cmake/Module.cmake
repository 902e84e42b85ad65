# The module: drelmox.so on Linux, drelmox.dll on Windows.
#
# drelmox_objects holds all of the module's code; tests and tools that need
# an inner function link it directly, everything else loads the module.

add_library(drelmox_objects OBJECT
    host/host.cpp
    kana/kana_table.cpp
    kana/kana_format.cpp
    module/image_information.cpp
    module/routine_catalogue.cpp
    module/exports.cpp)
target_include_directories(drelmox_objects PUBLIC
    "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
set_target_properties(drelmox_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Plain procedural code: no exceptions, no RTTI, and nothing that would need a
# language runtime at load.  Paths are mapped so that the build folder leaves
# no trace in the binary.
target_compile_options(drelmox_objects PRIVATE
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
drelmox_warnings(drelmox_objects)
# Options for the module's own code alone, for a build that instruments it:
# the fuzz preset gives libFuzzer's coverage feedback this way, so that the
# fuzzer follows the module and not the stand-in host or the target's checks.
set(DRELMOX_MODULE_OPTIONS "" CACHE STRING "Extra compile options for the module's code alone")
target_compile_options(drelmox_objects PRIVATE ${DRELMOX_MODULE_OPTIONS})

add_library(drelmox MODULE $<TARGET_OBJECTS:drelmox_objects>)
set_target_properties(drelmox PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)

if(WIN32)
    include(cmake/WindowsModule.cmake)
else()
    target_link_options(drelmox PRIVATE
        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/module/exports.map"
        -Wl,--as-needed -Wl,--build-id=sha1)
    set_property(TARGET drelmox APPEND PROPERTY LINK_DEPENDS
        "${PROJECT_SOURCE_DIR}/module/exports.map")
endif()
