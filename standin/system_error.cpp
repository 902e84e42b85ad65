#include "standin/system_error.h"

#include "standin/file_names.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace standin {

#if defined(_WIN32)

std::string windows_error_text(unsigned long code)
{
    // In UTF-16, made UTF-8 like every other text kanafmt writes: the ANSI
    // code page FormatMessageA would use is not what the console shows.
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring_view sentence = n > 0 && text != nullptr ? std::wstring_view(text, n) : L"unknown error";
    // The system's text ends in a full stop (。 in Japanese) and a line end;
    // the message goes on after it.
    while (!sentence.empty() && std::wstring_view(L"\r\n .\u3002").find(sentence.back()) != std::wstring_view::npos)
        sentence.remove_suffix(1);
    const std::string utf8 = to_utf8(sentence);
    if (text != nullptr)
        LocalFree(text);
    return utf8 + " (error " + std::to_string(code) + ")";
}

std::string last_error_text(int errno_value)
{
    const DWORD code = GetLastError();
    return code != 0 ? windows_error_text(code) : std::strerror(errno_value);
}

#else

std::string last_error_text(int errno_value)
{
    return std::strerror(errno_value);
}

#endif

}  // namespace standin
