# drelmox.dll, as the host loads it:
#   - exports exactly mcn_main @1 and tkvercn1 @2 (module/exports.def);
#   - its entry point is module_load_entry, which returns 1 and does nothing
#     else: no C or C++ runtime is linked, so nothing runs at load, there are
#     no static constructors and no TLS callbacks;
#   - it imports nothing: a user copies the one file beside the host and it
#     loads.  module/memory.cpp supplies the memory helpers GCC may call, and
#     libgcc.a (static) any other helper it may need (stack probes);
#   - it carries a version resource (module/version.rc.in);
#   - two builds of one commit give the same bytes: no timestamp, no paths,
#     no symbol table, a fixed image base.

enable_language(RC)

configure_file("${PROJECT_SOURCE_DIR}/module/version.rc.in"
    "${PROJECT_BINARY_DIR}/generated/version.rc" @ONLY)

# Only the DLL gets these helpers: the test programs that link the module's
# objects take them from their own C runtime.  Freestanding and without
# loop-to-call rewriting, so that GCC cannot compile memcpy into a call to
# memcpy.  An object library of their own, so that every generator links the
# code in the same order (the module's objects, then these).
add_library(drelmox_memory OBJECT module/memory.cpp)
target_compile_options(drelmox_memory PRIVATE
    -ffreestanding -fno-tree-loop-distribute-patterns -fno-exceptions -fno-rtti
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
drelmox_warnings(drelmox_memory)

target_sources(drelmox PRIVATE
    $<TARGET_OBJECTS:drelmox_memory>
    module/exports.def
    "${PROJECT_BINARY_DIR}/generated/version.rc")

# The linker's own script for DLLs always ends the import list with a null
# entry, which leaves an import directory even when nothing is imported.  This
# copy of it drops that entry, and refuses any import at all.
execute_process(COMMAND "${CMAKE_LINKER}" --verbose -shared
    OUTPUT_VARIABLE _ld_verbose RESULT_VARIABLE _ld_result ERROR_QUIET)
string(REGEX MATCH "\n=+\n(.*)\n=+\n" _ld_script "${_ld_verbose}")
set(_ld_script "${CMAKE_MATCH_1}")
set(_ld_import_end "LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);")
string(FIND "${_ld_script}" "${_ld_import_end}" _ld_at)
if(NOT _ld_result EQUAL 0 OR _ld_at LESS 0)
    message(FATAL_ERROR "drelmox: cannot derive the DLL's linker script from "
        "'${CMAKE_LINKER} --verbose -shared' (no import-list end found in it)")
endif()
string(REPLACE "${_ld_import_end}" "" _ld_script "${_ld_script}")
string(APPEND _ld_script "
ASSERT(SIZEOF(.idata) == 0, \"drelmox.dll must import nothing\")
")
file(WRITE "${PROJECT_BINARY_DIR}/generated/drelmox.ld.new" "${_ld_script}")
configure_file("${PROJECT_BINARY_DIR}/generated/drelmox.ld.new"
    "${PROJECT_BINARY_DIR}/generated/drelmox.ld" COPYONLY)

target_link_options(drelmox PRIVATE
    -nostdlib
    "-Wl,-T,${PROJECT_BINARY_DIR}/generated/drelmox.ld"
    -Wl,--entry=module_load_entry
    -Wl,--exclude-all-symbols
    -Wl,--disable-auto-import
    -Wl,--disable-runtime-pseudo-reloc
    -Wl,--no-insert-timestamp
    # A fixed preferred base: by default ld derives it from the output path.
    # The loader moves the DLL anyway (dynamic base).
    -Wl,--image-base=0x380000000
    -Wl,--strip-all)
target_link_libraries(drelmox PRIVATE gcc)
# The image version in the PE header: major.minor of the project.
set_target_properties(drelmox PROPERTIES
    VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set_property(TARGET drelmox APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/module/exports.def"
    "${PROJECT_BINARY_DIR}/generated/drelmox.ld")
