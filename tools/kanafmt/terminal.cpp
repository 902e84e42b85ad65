#include "tools/kanafmt/terminal.h"

#include <cstdlib>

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

bool is_standard_output(std::FILE *f)
{
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    const auto handle = [](std::FILE *s) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s))); };
    const HANDLE in = handle(f);
    const HANDLE out = handle(stdout);
    return GetFileType(in) == FILE_TYPE_DISK && GetFileType(out) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(in, &a) && GetFileInformationByHandle(out, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat a;
    struct stat b;
    return fstat(fileno(f), &a) == 0 && fstat(fileno(stdout), &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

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
