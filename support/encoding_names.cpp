/*
 * Converts between encodings and the names they go by, with one table of lower-case aliases behind
 * the command-line side. Reading a name lowers the ASCII capitals of what was given and scans for
 * an exact match; writing one takes the first row of the encoding, so row order matters. The
 * display names do not come from the table.
 */
#include "support/encoding_names.h"

#include <cstddef>

namespace {

// Every name an encoding goes by on a command line, lower case; the first of
// each encoding is the one kanafmt and the benchmarks write.
struct option_name {
    const char *name;
    kana_encoding encoding;
};

// A new alias goes after the first row of its encoding; ahead of it, it would change what
// encoding_option returns.
constexpr option_name OPTION_NAMES[] = {
    {"sjis", kana_encoding::sjis},
    {"shift_jis", kana_encoding::sjis},
    {"shift-jis", kana_encoding::sjis},
    {"cp932", kana_encoding::sjis},
    {"windows-31j", kana_encoding::sjis},
    {"euc-jp", kana_encoding::euc_jp},
    {"eucjp", kana_encoding::euc_jp},
    {"euc", kana_encoding::euc_jp},
    {"ebcdic", kana_encoding::ebcdic},
    {"cp290", kana_encoding::ebcdic},
    {"ibm290", kana_encoding::ebcdic},
    {"ibm-290", kana_encoding::ebcdic},
};

constexpr bool lower_case(const char *s)
{
    for (; *s != '\0'; s++)
        if (*s >= 'A' && *s <= 'Z')
            return false;
    return true;
}

constexpr bool all_lower_case()
{
    for (const option_name &n : OPTION_NAMES)
        if (!lower_case(n.name))
            return false;
    return true;
}
static_assert(all_lower_case(), "encoding_of_option compares with lower-case names");

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view given, std::string_view name)
{
    if (given.size() != name.size())
        return false;
    for (size_t i = 0; i < given.size(); i++)
        if (lower(given[i]) != name[i])
            return false;
    return true;
}

}  // namespace

const char *encoding_name(kana_encoding e)
{
    // Any value other than the two tested comes out as Shift-JIS.
    return e == kana_encoding::ebcdic ? "EBCDIC" : e == kana_encoding::euc_jp ? "EUC-JP" : "Shift-JIS";
}

const char *encoding_option(kana_encoding e)
{
    for (const option_name &n : OPTION_NAMES)
        if (n.encoding == e)
            return n.name;
    return OPTION_NAMES[0].name;
}

bool encoding_of_option(std::string_view name, kana_encoding *e)
{
    for (const option_name &n : OPTION_NAMES)
        if (same_name(name, n.name)) {
            *e = n.encoding;
            return true;
        }
    // *e keeps its old value when no name matches.
    return false;
}

std::string encoding_option_names(kana_encoding e)
{
    // Still empty at the first match, so no separator precedes that name.
    std::string names;
    for (const option_name &n : OPTION_NAMES)
        if (n.encoding == e)
            names.append(names.empty() ? "" : ", ").append(n.name);
    return names;
}
