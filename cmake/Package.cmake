# The release packages, made by `cpack` in a build folder:
#   Windows build: drelmox-VERSION-win64.zip
#   Linux build:   drelmox-VERSION-linux-x86_64.tar.gz
# Each holds one folder of that name with the module, kanafmt, README.md,
# LICENSE, the kanafmt guide (docs/kanafmt.md), its man page
# (share/man/man1/kanafmt.1), the example inputs (examples/) and SHA256SUMS,
# the SHA-256 of each of the other files.  `cmake --install BUILD --prefix
# FOLDER` lays out the same files in FOLDER.
#
# The packages are reproducible: after cpack has made one,
# cmake/normalize-package.py gives every entry the build time
# (SOURCE_DATE_EPOCH, by default the commit's time, see BuildValues.cmake)
# and no other time, and puts the entries in by name, so two packages of one
# commit are the same bytes.

install(TARGETS drelmox LIBRARY DESTINATION . RUNTIME DESTINATION .)
if(DRELMOX_TOOLS)
    install(TARGETS kanafmt RUNTIME DESTINATION .)
    install(FILES "${PROJECT_SOURCE_DIR}/docs/kanafmt.1" DESTINATION share/man/man1)
    install(FILES "${PROJECT_SOURCE_DIR}/docs/kanafmt.md" DESTINATION docs)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION examples
        FILES_MATCHING PATTERN "*.txt" PATTERN "*.csv" PATTERN "*.dat" PATTERN "expected" EXCLUDE)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)

# Runs last: the checksum list, of every file but itself.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE \"\${root}\" \"\${root}/*\")
    list(REMOVE_ITEM names SHA256SUMS)
    list(SORT names)
    set(sums \"\")
    foreach(name IN LISTS names)
        file(SHA256 \"\${root}/\${name}\" sum)
        string(APPEND sums \"\${sum}  \${name}\\n\")
    endforeach()
    file(WRITE \"\${root}/SHA256SUMS\" \"\${sums}\")
")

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
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
