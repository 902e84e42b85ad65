#include "tools/kanafmt/command_line.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "standin/file_names.h"
#endif

arguments::arguments(int argc, char **argv)
{
#if defined(_WIN32)
    int n = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; i++)
            text_.push_back(standin::to_utf8(wide[i]));
        LocalFree(wide);
    } else {
        text_.assign(argv, argv + argc);
    }
#else
    text_.assign(argv, argv + argc);
#endif
    for (std::string &t : text_)
        pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
}

#if defined(_WIN32)

namespace {

bool is_wildcard(wchar_t c) { return c == L'*' || c == L'?'; }

// The characters of a name, each as its one or two UTF-16 units, so that ?
// stands for a whole character beyond U+FFFF too.
std::vector<std::wstring_view> characters(std::wstring_view name)
{
    std::vector<std::wstring_view> out;
    for (size_t i = 0; i < name.size();) {
        const bool pair = i + 1 < name.size() && IS_HIGH_SURROGATE(name[i]) && IS_LOW_SURROGATE(name[i + 1]);
        const size_t n = pair ? 2 : 1;
        out.push_back(name.substr(i, n));
        i += n;
    }
    return out;
}

// Two names, or one character of each, the same in either case, as Windows
// compares file names.
bool same_name(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool matches(const std::vector<std::wstring_view> &pattern, const std::vector<std::wstring_view> &name)
{
    if (!name.empty() && name[0] == L"." && (pattern.empty() || pattern[0] != L"."))
        return false;
    // The usual walk with a return to the last *: linear unless stars nest.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::wstring_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L"*") {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == L"?" || same_name(pattern[p], name[n]))) {
            p++;
            n++;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L"*")
        p++;
    return p == pattern.size();
}

// The files `name` stands for: itself when it is no pattern or exists as
// written, else the files it matches, in name order (none when it matches
// none).
std::vector<std::string> expand(const std::string &name)
{
    const std::wstring wide = standin::to_wide(name);
    const size_t cut = wide.find_last_of(L"\\/:") + 1;  // 0 when the name has no folder part
    const std::wstring_view last = std::wstring_view(wide).substr(cut);
    if (name == "-" || std::none_of(last.begin(), last.end(), is_wildcard))
        return {name};
    const std::string folder = standin::to_utf8(std::wstring_view(wide).substr(0, cut));
    const std::vector<std::wstring_view> pattern = characters(last);
    std::vector<std::string> found;
    std::error_code ignored;
    for (std::filesystem::directory_iterator entries(standin::file_path(folder.empty() ? "." : folder), ignored), end;
         entries != end; entries.increment(ignored)) {
        const std::wstring file = entries->path().filename().native();
        // Its folder's list, not a look-up by name, tells whether a name
        // with * or ? exists as written: Windows refuses such a name (error
        // 123) in every call that takes one, even where a folder holds it,
        // as a Unix folder under Wine can.
        if (same_name(file, last))
            return {name};
        // A file named "-" is told from standard input by its folder.
        if (entries->is_regular_file(ignored) && matches(pattern, characters(file)))
            found.push_back((folder.empty() && file == L"-" ? ".\\" : folder) + standin::to_utf8(file));
    }
    // UTF-8 sorts as its characters do.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool expand_file_patterns(std::vector<std::string> &files)
{
    std::vector<std::string> expanded;
    bool all_match = true;
    for (const std::string &name : files) {
        const std::vector<std::string> found = expand(name);
        if (found.empty()) {
            std::fprintf(stderr, "kanafmt: no file matches the pattern %s\n", name.c_str());
            all_match = false;
        }
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    files = std::move(expanded);
    return all_match;
}

#else

bool expand_file_patterns(std::vector<std::string> &)
{
    return true;
}

#endif
