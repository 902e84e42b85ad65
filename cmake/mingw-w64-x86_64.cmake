# Cross-building drelmox.dll with Debian's mingw-w64 (posix thread variant),
# and running the test programs under Wine.
#
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
#
# Debian packages: g++-mingw-w64-x86-64-posix (or mingw-w64), wine64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRELMOX_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${DRELMOX_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${DRELMOX_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${DRELMOX_MINGW_TRIPLE}-windres REQUIRED)

# The 64-bit Wine loader: Debian keeps it outside PATH, in /usr/lib/wine.
find_program(DRELMOX_WINE NAMES wine64 wine
    PATHS /usr/lib/wine /usr/lib64/wine /usr/libexec/wine /opt/wine-stable/bin
    DOC "the Wine loader that runs the cross-built test programs")
if(DRELMOX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${DRELMOX_WINE}")
else()
    message(WARNING "drelmox: no wine64 found; the Windows tests cannot run (apt-get install wine64)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${DRELMOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs (the tests, the tools) carry their C++ runtime inside, so that they
# run with nothing but Windows' own DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CMake would add kernel32, user32, gdi32 and seven more import libraries to
# every link.  The compiler driver already gives programs what they need, and
# drelmox.dll must import nothing: without them, a stray call into Windows
# fails its link instead of adding an import.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked by default with all C applications.")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked by default with all C++ applications.")
