// File names as kanafmt, the tests and the stand-in host hold them: UTF-8
// on every system.  On Windows a name is handed to the system as UTF-16,
// so that a name in any script opens whatever the ANSI code page is; on
// Linux the bytes go to the system as they are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace standin {

// Opens `name` (UTF-8) with fopen's `mode`; nullptr and errno or the
// system's last error as fopen leaves them.
std::FILE *open_file(const std::string &name, const char *mode);

// `name` (UTF-8) as a path of the file system.
std::filesystem::path file_path(std::string_view name);

// A path of the file system as UTF-8, for messages and for open_file.
std::string file_name(const std::filesystem::path &path);

#if defined(_WIN32)
// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
#endif

}  // namespace standin
