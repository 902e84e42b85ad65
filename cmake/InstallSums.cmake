# Run by the install, last in each layout (Package.cmake): SHA256SUMS in the
# module's folder, DRELMOX_SUMS_FOLDER below the prefix: the SHA-256 of each
# file that this install put in that folder or a folder within it, named from
# there, as sha256sum writes them.
file(REAL_PATH "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DRELMOX_SUMS_FOLDER}" folder)
set(names "")
# The manifest names the files below the prefix, without DESTDIR.
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(REAL_PATH "$ENV{DESTDIR}${file}" file)
    file(RELATIVE_PATH name "${folder}" "${file}")
    if(NOT name MATCHES "^\\.\\./" AND NOT name STREQUAL "SHA256SUMS")
        list(APPEND names "${name}")
    endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 "${folder}/${name}" sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${folder}/SHA256SUMS" "${sums}")
