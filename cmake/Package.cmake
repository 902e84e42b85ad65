# The release package: `cpack` in the Windows build makes
# drelmox-VERSION-win64.zip holding drelmox.dll, kanafmt.exe, README.md,
# LICENSE and SHA256SUMS (the SHA-256 of each of the other files).
#
# The zip is reproducible: after cpack has made it, cmake/normalize-zip.py
# gives every entry the build time (SOURCE_DATE_EPOCH, by default the commit's
# time, see BuildValues.cmake) and no other time, and puts the entries in by
# name, so two packages of one commit are the same bytes.

install(TARGETS drelmox LIBRARY DESTINATION . RUNTIME DESTINATION .)
if(DRELMOX_TOOLS)
    install(TARGETS kanafmt RUNTIME DESTINATION .)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)

# Runs last: the checksum list.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB names RELATIVE \"\${root}\" \"\${root}/*\")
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
    set(CPACK_DRELMOX_NORMALIZE_ZIP "${PROJECT_SOURCE_DIR}/cmake/normalize-zip.py")
    set(CPACK_DRELMOX_EPOCH "${DRELMOX_BUILD_TIME}")
else()
    message(WARNING "drelmox: no python3, so the package zip will not be reproducible")
endif()

if(WIN32)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME drelmox)
set(CPACK_PACKAGE_VENDOR "The drelmox developers")
set(CPACK_PACKAGE_FILE_NAME "drelmox-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
