#include "tools/kanafmt/terminal.h"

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

void use_utf8_console_output()
{
#if defined(_WIN32)
    if (is_terminal(stdout))
        SetConsoleOutputCP(CP_UTF8);
#endif
}
