# The release packages, made by `cpack` in a build folder:
#   Windows build: drelmox-VERSION-win64.zip
#   Linux build:   drelmox-VERSION-linux-x86_64.tar.gz
# Each holds one folder of that name with the module, kanafmt, README.md,
# LICENSE, the kanafmt guide (docs/kanafmt.md), its man page
# (share/man/man1/kanafmt.1), the example inputs (examples/) and SHA256SUMS,
# the SHA-256 of each of the other files.  cpack installs the component
# `package`, which holds that layout and which a plain `cmake --install`
# leaves out: installed to a prefix, the same files go where the system
# keeps them (cmake/InstallDirs.cmake), with the SHA256SUMS of the module's
# folder beside the module.  `cmake --install BUILD --component package
# --prefix FOLDER` lays out the package's folder in FOLDER.
#
# The packages are reproducible: after cpack has made one,
# cmake/normalize-package.py gives every entry the build time
# (SOURCE_DATE_EPOCH, by default the commit's time, see BuildValues.cmake)
# and no other time, and puts the entries in by name, so two packages of one
# commit are the same bytes.

# drelmox_install_layout(BIN MODULE DOC MAN [COMPONENT ...]): the install
# rules of one layout, the program in BIN, the module in MODULE, README.md,
# LICENSE, the guide (in docs/) and the examples in DOC, the man page in
# MAN/man1; the further arguments go to every rule.  Last, SHA256SUMS in
# MODULE (cmake/InstallSums.cmake).
function(drelmox_install_layout bin module doc man)
    install(TARGETS drelmox LIBRARY DESTINATION "${module}" ${ARGN} RUNTIME DESTINATION "${module}" ${ARGN})
    if(DRELMOX_TOOLS)
        install(TARGETS kanafmt RUNTIME DESTINATION "${bin}" ${ARGN})
        install(FILES "${PROJECT_SOURCE_DIR}/docs/kanafmt.1" DESTINATION "${man}/man1" ${ARGN})
        install(FILES "${PROJECT_SOURCE_DIR}/docs/kanafmt.md" DESTINATION "${doc}/docs" ${ARGN})
        install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION "${doc}/examples" ${ARGN}
            FILES_MATCHING PATTERN "*.txt" PATTERN "*.csv" PATTERN "*.dat" PATTERN "expected" EXCLUDE)
    endif()
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${doc}" ${ARGN})
    install(CODE "set(DRELMOX_SUMS_FOLDER \"${module}\")
        include(\"${PROJECT_SOURCE_DIR}/cmake/InstallSums.cmake\")" ${ARGN})
endfunction()

drelmox_install_layout("${CMAKE_INSTALL_BINDIR}" "${DRELMOX_MODULE_INSTALL_DIR}" "${CMAKE_INSTALL_DOCDIR}"
    "${CMAKE_INSTALL_MANDIR}")
drelmox_install_layout(. . . share/man COMPONENT package EXCLUDE_FROM_ALL)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
    set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/PackagePostBuild.cmake")
    set(CPACK_DRELMOX_PYTHON "${Python3_EXECUTABLE}")
    set(CPACK_DRELMOX_NORMALIZE "${PROJECT_SOURCE_DIR}/cmake/normalize-package.py")
    set(CPACK_DRELMOX_EPOCH "${DRELMOX_BUILD_TIME}")
else()
    message(WARNING "drelmox: no python3, so the package will not be reproducible")
endif()

if(WIN32)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME drelmox)
set(CPACK_PACKAGE_VENDOR "The drelmox developers")
set(CPACK_PACKAGE_FILE_NAME "drelmox-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
