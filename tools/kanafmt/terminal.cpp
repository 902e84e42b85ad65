#include "tools/kanafmt/terminal.h"

#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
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
