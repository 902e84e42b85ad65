# Where `cmake --install BUILD --prefix PREFIX` puts the files: as the system
# keeps them (GNUInstallDirs), kanafmt in bin/, the module where kanafmt
# finds it, README.md, LICENSE, the guide and the examples in
# share/doc/drelmox/, the man page in share/man/man1/.  The release
# packages lay out the same files in one folder (Package.cmake).
#
# On Linux the module goes to lib/drelmox/, and kanafmt, finding no module
# beside itself, looks there, by the path from bin/ to it
# (DRELMOX_MODULE_FROM_PROGRAM, which the stand-in host is built with).  On
# Windows the DLL lies beside kanafmt.exe in bin/, as Windows keeps DLLs.
include(GNUInstallDirs)
if(WIN32)
    set(DRELMOX_MODULE_INSTALL_DIR "${CMAKE_INSTALL_BINDIR}")
else()
    set(DRELMOX_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME}")
endif()
file(RELATIVE_PATH DRELMOX_MODULE_FROM_PROGRAM
    "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${DRELMOX_MODULE_INSTALL_DIR}")
