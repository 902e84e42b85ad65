/*
 * Converts file names between the UTF-8 that callers hold and the form the system takes. On
 * Windows the three public functions go through to_wide and to_utf8; elsewhere the bytes pass
 * unchanged.
 */
#include "standin/file_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace standin {

#if defined(_WIN32)

std::wstring to_wide(std::string_view utf8)
{
    // An empty name returns early because the conversion call counts a length of 0 as an error.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // The first call has no output buffer and gives the length in UTF-16 units; the second fills a
    // string of that size. No NUL is counted: "abc" gives 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string to_utf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::FILE *open_file(const std::string &name, const char *mode)
{
    return _wfopen(to_wide(name).c_str(), to_wide(mode).c_str());
}

std::filesystem::path file_path(std::string_view name)
{
    return std::filesystem::path(to_wide(name));
}

std::string file_name(const std::filesystem::path &path)
{
    return to_utf8(path.native());
}

#else

std::FILE *open_file(const std::string &name, const char *mode)
{
    return std::fopen(name.c_str(), mode);
}

std::filesystem::path file_path(std::string_view name)
{
    return std::filesystem::path(name);
}

std::string file_name(const std::filesystem::path &path)
{
    return path.native();
}

#endif

}  // namespace standin
