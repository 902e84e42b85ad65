#include "tools/kanafmt/terminal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

bool is_terminal(std::FILE *f)
{
#if defined(_WIN32)
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

#if defined(_WIN32)

namespace {

// Which file a handle is: its volume and file index, and when it was made.
struct file_identity {
    bool volume_known;
    DWORD volume;
    uint64_t index;
    uint64_t created;
};

bool identity_of(std::FILE *f, file_identity &id)
{
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (GetFileType(h) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION i;
    if (GetFileInformationByHandle(h, &i)) {
        id = {true, i.dwVolumeSerialNumber, static_cast<uint64_t>(i.nFileIndexHigh) << 32 | i.nFileIndexLow,
              static_cast<uint64_t>(i.ftCreationTime.dwHighDateTime) << 32 | i.ftCreationTime.dwLowDateTime};
        return true;
    }
    // Wine cannot tell the volume of a standard handle that a Unix shell
    // handed it, only its file ID (the first 8 bytes the file index) and
    // its times.
    FILE_ID_INFO file;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(h, FileIdInfo, &file, sizeof file) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    id = {false, 0, 0, static_cast<uint64_t>(basic.CreationTime.QuadPart)};
    std::memcpy(&id.index, file.FileId.Identifier, sizeof id.index);
    return true;
}

}  // namespace

bool is_standard_output(std::FILE *f)
{
    file_identity in;
    file_identity out;
    if (!identity_of(f, in) || !identity_of(stdout, out) || in.index != out.index)
        return false;
    // Where a volume is not known, the time the file was made stands in
    // for it.
    return in.volume_known && out.volume_known ? in.volume == out.volume : in.created == out.created;
}

#else

bool is_standard_output(std::FILE *f)
{
    struct stat a;
    struct stat b;
    return fstat(fileno(f), &a) == 0 && fstat(fileno(stdout), &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif

void use_binary_standard_streams()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

#if defined(_WIN32)
namespace {

UINT console_page = 0;

// True for the console itself; _isatty holds NUL for one too.
bool on_console(DWORD stream)
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

void restore_console_page()
{
    SetConsoleOutputCP(console_page);
}

}  // namespace
#endif

void use_utf8_console_messages()
{
#if defined(_WIN32)
    console_page = GetConsoleOutputCP();
    if (console_page == 0)  // no console
        return;
    std::atexit(restore_console_page);
    if (on_console(STD_ERROR_HANDLE) && !on_console(STD_OUTPUT_HANDLE))
        SetConsoleOutputCP(CP_UTF8);
#endif
}

void use_utf8_console_output()
{
#if defined(_WIN32)
    if (is_terminal(stdout))
        SetConsoleOutputCP(CP_UTF8);
#endif
}
