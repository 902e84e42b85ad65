#include "tools/kanafmt/copybook.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tools/kanafmt/copybook_source.h"
#include "tools/kanafmt/options.h"

namespace {

// The most digits a numeric item holds.
constexpr int32_t MOST_DIGITS = 31;
constexpr int32_t MOST_BINARY_DIGITS = 18;
// The longest record placed: every offset and length fits a 32-bit count.
constexpr int64_t MOST_BYTES = 0x7FFFFFFF;

// A level number as it is written: 05.
std::string two_digits(int level)
{
    std::string text = std::to_string(level);
    if (level < 10)
        text.insert(text.begin(), '0');
    return text;
}

// The words that begin a clause of a data description entry.
bool begins_clause(std::string_view w)
{
    static const char *const words[] = {
        // The clauses.
        "REDEFINES", "PIC", "PICTURE", "USAGE", "SIGN", "LEADING", "TRAILING", "SYNC", "SYNCHRONIZED", "OCCURS",
        "VALUE", "VALUES", "JUST", "JUSTIFIED", "BLANK", "RENAMES", "INDEXED", "ASCENDING", "DESCENDING", "IS",
        // The usages that may stand without USAGE.
        "DISPLAY", "DISPLAY-1", "NATIONAL", "BINARY", "COMP", "COMPUTATIONAL", "COMP-1", "COMP-2", "COMP-3", "COMP-4",
        "COMP-5", "COMPUTATIONAL-1", "COMPUTATIONAL-2", "COMPUTATIONAL-3", "COMPUTATIONAL-4", "COMPUTATIONAL-5",
        "PACKED-DECIMAL", "POINTER", "INDEX", "PROCEDURE-POINTER", "FUNCTION-POINTER",
    };
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

// A USAGE word as the layout names it; "" when the word is none.
std::string usage_named(std::string_view w)
{
    if (w == "DISPLAY")
        return "DISPLAY";
    if (w == "BINARY" || w == "COMP" || w == "COMPUTATIONAL" || w == "COMP-4" || w == "COMPUTATIONAL-4")
        return "BINARY";
    if (w == "COMP-5" || w == "COMPUTATIONAL-5")
        return "COMP-5";
    if (w == "PACKED-DECIMAL" || w == "COMP-3" || w == "COMPUTATIONAL-3")
        return "PACKED-DECIMAL";
    if (w == "COMP-1" || w == "COMPUTATIONAL-1")
        return "COMP-1";
    if (w == "COMP-2" || w == "COMPUTATIONAL-2")
        return "COMP-2";
    if (w == "DISPLAY-1")
        return "DISPLAY-1";
    if (w == "NATIONAL")
        return "NATIONAL";
    return "";
}

bool pointer_usage(std::string_view w)
{
    return w == "POINTER" || w == "INDEX" || w == "PROCEDURE-POINTER" || w == "FUNCTION-POINTER";
}

// What a PICTURE says: its character positions and its class.
struct picture_facts {
    int64_t positions = 0;  // display positions (S, V and P take none)
    int32_t digits = 0;     // 9s and Ps
    int32_t nines = 0;
    bool is_signed = false;
    item_class kind = item_class::alphanumeric;
};

// Reads a PICTURE; false, with the reason, when it is malformed.
bool read_picture(std::string_view pic, picture_facts &f, std::string &why)
{
    int x = 0, a = 0, nine = 0, s = 0, v = 0, p = 0, g = 0, n = 0, simple_insert = 0, numeric_edit = 0, e = 0;
    for (size_t i = 0; i < pic.size();) {
        char c = pic[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        int64_t count = 1;
        size_t next = i + 1;
        if ((c == 'C' || c == 'D') && i + 1 < pic.size()) {
            const std::string two = upper_case(pic.substr(i, 2));
            if (two != "CR" && two != "DB") {
                why = "a malformed PICTURE '" + std::string(pic) + "': '" + std::string(1, pic[i]) + "' is no symbol";
                return false;
            }
            next = i + 2;
        } else if (c == 'C' || c == 'D') {
            why = "a malformed PICTURE '" + std::string(pic) + "': '" + std::string(1, pic[i]) + "' is no symbol";
            return false;
        }
        if (next < pic.size() && pic[next] == '(') {
            const size_t close = pic.find(')', next);
            const std::string_view inside =
                close == std::string_view::npos ? std::string_view() : pic.substr(next + 1, close - next - 1);
            if (!parse_decimal(inside, 1, MOST_ELEMENTS, count)) {
                why = "a malformed PICTURE '" + std::string(pic) +
                      "': a repeat count must be a number from 1, in "
                      "parentheses after its symbol";
                return false;
            }
            next = close + 1;
        }
        int64_t width = 1;
        switch (c) {
        case 'X': x++; break;
        case 'A': a++; break;
        case '9':
            nine++;
            f.digits += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1));
            f.nines += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1));
            break;
        case 'S':
            if (i != 0 || count != 1 || s > 0) {
                why = "a malformed PICTURE '" + std::string(pic) + "': S comes once, first";
                return false;
            }
            s++;
            width = 0;
            break;
        case 'V':
            if (count != 1 || v > 0) {
                why = "a malformed PICTURE '" + std::string(pic) + "': V comes once at most";
                return false;
            }
            v++;
            width = 0;
            break;
        case 'P':
            p++;
            f.digits += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1));
            width = 0;
            break;
        case 'G': g++; break;
        case 'N': n++; break;
        case 'B':
        case '0':
        case '/': simple_insert++; break;
        case 'Z':
        case '*':
        case '+':
        case '-':
        case ',':
        case '.':
        case '$': numeric_edit++; break;
        case 'C':
        case 'D':
            numeric_edit++;
            width = 2;
            break;
        case 'E': e++; break;
        default:
            why = "a malformed PICTURE '" + std::string(pic) + "': '" + std::string(1, pic[i]) + "' is no symbol";
            return false;
        }
        f.positions += width * count;
        i = next;
    }
    if (f.positions == 0 && nine + a + x + g + n == 0) {
        why = "a malformed PICTURE '" + std::string(pic) + "': it describes no character";
        return false;
    }
    f.is_signed = s > 0;
    const bool numeric_symbols = s + v + p > 0;
    if (g + n > 0) {
        if (x + a + nine + numeric_edit + e > 0 || numeric_symbols) {
            why = "a malformed PICTURE '" + std::string(pic) + "': G and N take no other symbols but B";
            return false;
        }
        f.kind = g > 0 ? item_class::dbcs : item_class::national;
        return true;
    }
    if (x + a > 0) {
        if (numeric_symbols || numeric_edit + e > 0) {
            why = "a malformed PICTURE '" + std::string(pic) + "': X and A do not go with numeric symbols";
            return false;
        }
        f.kind = simple_insert > 0     ? item_class::alphanumeric_edited
                 : x == 0 && nine == 0 ? item_class::alphabetic
                                       : item_class::alphanumeric;
        return true;
    }
    if (f.digits > MOST_DIGITS) {
        why = "a malformed PICTURE '" + std::string(pic) + "': more than " + std::to_string(MOST_DIGITS) + " digits";
        return false;
    }
    f.kind = simple_insert + numeric_edit + e > 0 ? item_class::numeric_edited : item_class::numeric;
    if (f.kind == item_class::numeric_edited && s > 0) {
        why = "a malformed PICTURE '" + std::string(pic) + "': S does not go with editing symbols";
        return false;
    }
    return true;
}

// The data description entries as written, before they are sized.
struct entry {
    int level = 0;
    int line = 0;
    std::string name;
    bool named = false;
    std::string redefines;
    int redefines_line = 0;
    std::string picture;
    std::string usage;  // as usage_named() gives it
    bool sign_given = false, sign_leading = false, sign_separate = false;
    bool sync = false;
    bool occurs = false;
    int64_t occurs_min = 0, occurs_max = 0;
    std::vector<std::string> depending;  // the name and its qualifiers
};

class parser {
public:
    parser(const std::string &file, const std::vector<token> &t) : file_(file), t_(t) {}

    bool entries(std::vector<entry> &out, std::string &why);

private:
    bool fail(int line, const std::string &what, std::string &why) const
    {
        why = file_ + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool more() const { return i_ < t_.size(); }
    bool at_word(std::string_view w) const { return more() && t_[i_].kind == token_kind::word && t_[i_].text == w; }
    bool skip(std::string_view w)
    {
        if (!at_word(w))
            return false;
        i_++;
        return true;
    }
    int line() const { return more() ? t_[i_].line : (t_.empty() ? 1 : t_.back().line); }
    bool clause(entry &e, std::string &why);
    bool values(std::string &why);
    bool names_until_clause(std::vector<std::string> *into);

    const std::string &file_;
    const std::vector<token> &t_;
    size_t i_ = 0;
};

bool parser::entries(std::vector<entry> &out, std::string &why)
{
    while (more()) {
        const token &lead = t_[i_];
        if (lead.kind == token_kind::word &&
            (lead.text == "COPY" || lead.text == "REPLACE" || lead.text == "REPLACING"))
            return fail(lead.line,
                        "a " + lead.text +
                            " statement: a copybook read by kanafmt holds its entries written out, "
                            "with no COPY or REPLACE inside it",
                        why);
        int64_t level = 0;
        if (lead.kind != token_kind::word || lead.text.size() > 2 || !parse_decimal(lead.text, 0, 99, level))
            return fail(lead.line,
                        "'" + lead.text +
                            "' where a level number (01 to 49, 66, 77 or 88) begins an "
                            "entry",
                        why);
        entry e;
        e.level = static_cast<int>(level);
        e.line = lead.line;
        i_++;
        if (e.level == 66)
            return fail(e.line, "a 66 level (RENAMES) is not read", why);
        if (e.level == 88) {
            if (out.empty())
                return fail(e.line, "an 88 level (condition) with no item before it", why);
            // A condition takes no room: its name and values are read and left.
            i_++;
            if (!skip("VALUE") && !skip("VALUES"))
                return fail(e.line, "an 88 level needs VALUE", why);
            if (!values(why))
                return false;
            if (!more() || t_[i_].kind != token_kind::period)
                return fail(line(), "the 88 level's entry ends without a period", why);
            i_++;
            continue;
        }
        if (!(e.level >= 1 && e.level <= 49) && e.level != 77)
            return fail(e.line, "level " + lead.text + " is not a level (01 to 49, 66, 77 or 88)", why);
        if (more() && t_[i_].kind == token_kind::word && !begins_clause(t_[i_].text)) {
            e.name = t_[i_].text;
            if (e.name != "FILLER" && !is_data_name(e.name))
                return fail(e.line, "'" + e.name + "' is not a data name", why);
            e.named = e.name != "FILLER";
            i_++;
        } else {
            e.name = "FILLER";
        }
        while (more() && t_[i_].kind != token_kind::period)
            if (!clause(e, why))
                return false;
        if (!more())
            return fail(e.line, "the entry of " + e.name + " ends without a period", why);
        i_++;
        out.push_back(std::move(e));
    }
    return true;
}

// The values of VALUE: literals, numbers, figurative constants, THRU.
bool parser::values(std::string &why)
{
    bool any = false;
    while (more() && t_[i_].kind != token_kind::period) {
        const token &t = t_[i_];
        if (t.kind == token_kind::word &&
            (t.text == "IS" || t.text == "ARE" || t.text == "THRU" || t.text == "THROUGH" || t.text == "ALL")) {
            i_++;
            continue;
        }
        if (t.kind == token_kind::word && begins_clause(t.text))
            break;
        i_++;
        any = true;
    }
    if (!any)
        return fail(line(), "VALUE without a value", why);
    return true;
}

// Data names (of KEY, INDEXED BY) up to the next clause or the period.
bool parser::names_until_clause(std::vector<std::string> *into)
{
    bool any = false;
    while (more() && t_[i_].kind == token_kind::word && !begins_clause(t_[i_].text) && is_data_name(t_[i_].text)) {
        if (into != nullptr)
            into->push_back(t_[i_].text);
        i_++;
        any = true;
    }
    return any;
}

bool parser::clause(entry &e, std::string &why)
{
    const token &t = t_[i_];
    if (t.kind != token_kind::word)
        return fail(t.line, "'" + t.text + "' where a clause of " + e.name + " belongs", why);
    const std::string w = t.text;
    i_++;
    if (w == "REDEFINES") {
        if (!more() || t_[i_].kind != token_kind::word || !is_data_name(t_[i_].text))
            return fail(t.line, "REDEFINES needs the name of the item it redefines", why);
        e.redefines = t_[i_++].text;
        e.redefines_line = t.line;
        return true;
    }
    if (w == "PIC" || w == "PICTURE") {
        skip("IS");
        if (!more() || t_[i_].kind != token_kind::word)
            return fail(t.line, "PICTURE without its character string", why);
        if (!e.picture.empty())
            return fail(t.line, e.name + " has two PICTURE clauses", why);
        e.picture = t_[i_++].text;
        return true;
    }
    if (w == "USAGE" || !usage_named(w).empty() || pointer_usage(w)) {
        std::string u = w;
        if (w == "USAGE") {
            skip("IS");
            if (!more() || t_[i_].kind != token_kind::word)
                return fail(t.line, "USAGE without its usage", why);
            u = t_[i_++].text;
        }
        if (pointer_usage(u))
            return fail(t.line,
                        "USAGE " + u + ": " + (u == "INDEX" ? "index" : "pointer") +
                            " items hold addresses of a running program, not data of a file",
                        why);
        if (usage_named(u).empty())
            return fail(t.line, "an unknown usage '" + u + "'", why);
        e.usage = usage_named(u);
        return true;
    }
    if (w == "SIGN" || w == "LEADING" || w == "TRAILING") {
        std::string where = w;
        if (w == "SIGN") {
            skip("IS");
            if (!at_word("LEADING") && !at_word("TRAILING"))
                return fail(t.line, "SIGN needs LEADING or TRAILING", why);
            where = t_[i_++].text;
        }
        e.sign_given = true;
        e.sign_leading = where == "LEADING";
        if (skip("SEPARATE")) {
            e.sign_separate = true;
            skip("CHARACTER");
        }
        return true;
    }
    if (w == "SYNC" || w == "SYNCHRONIZED") {
        e.sync = true;
        if (!skip("LEFT"))
            skip("RIGHT");
        return true;
    }
    if (w == "OCCURS") {
        if (e.occurs)
            return fail(t.line, e.name + " has two OCCURS clauses", why);
        e.occurs = true;
        if (!more() || !parse_decimal(t_[i_].text, 0, INT64_MAX, e.occurs_max))
            return fail(t.line, "OCCURS needs its number of elements", why);
        i_++;
        if (skip("TO")) {
            e.occurs_min = e.occurs_max;
            if (!more() || !parse_decimal(t_[i_].text, 0, INT64_MAX, e.occurs_max))
                return fail(t.line, "OCCURS m TO n needs the most elements after TO", why);
            i_++;
        } else {
            e.occurs_min = e.occurs_max;
        }
        skip("TIMES");
        if (skip("DEPENDING")) {
            skip("ON");
            if (!more() || t_[i_].kind != token_kind::word || !is_data_name(t_[i_].text))
                return fail(t.line, "DEPENDING ON needs the name of the item that holds the count", why);
            e.depending.push_back(t_[i_++].text);
            while (skip("OF") || skip("IN")) {
                if (!more() || !is_data_name(t_[i_].text))
                    return fail(t.line, "OF needs the name of a group", why);
                e.depending.push_back(t_[i_++].text);
            }
        }
        if (e.occurs_max < 1 || e.occurs_max > MOST_ELEMENTS || e.occurs_min > e.occurs_max)
            return fail(t.line,
                        "OCCURS " + std::to_string(e.occurs_min) + " TO " + std::to_string(e.occurs_max) +
                            ": the most elements must be 1 or more, and no fewer than the least",
                        why);
        for (;;) {
            if (skip("ASCENDING") || skip("DESCENDING")) {
                skip("KEY");
                skip("IS");
                if (!names_until_clause(nullptr))
                    return fail(t.line, "KEY needs the names of the keys", why);
            } else if (skip("INDEXED")) {
                skip("BY");
                if (!names_until_clause(nullptr))
                    return fail(t.line, "INDEXED BY needs the names of the indexes", why);
            } else {
                break;
            }
        }
        return true;
    }
    if (w == "VALUE" || w == "VALUES")
        return values(why);
    if (w == "JUST" || w == "JUSTIFIED") {
        skip("RIGHT");
        return true;
    }
    if (w == "BLANK") {
        skip("WHEN");
        if (!skip("ZERO") && !skip("ZEROS") && !skip("ZEROES"))
            return fail(t.line, "BLANK needs WHEN ZERO", why);
        return true;
    }
    if (w == "RENAMES")
        return fail(t.line, "RENAMES is not read", why);
    return fail(t.line, "an unknown clause '" + w + "' in the entry of " + e.name, why);
}

// Sizes and places the items; false, with the reason, for what IBM's
// compilers refuse or kanafmt cannot place.
class sizer {
public:
    sizer(copybook &cb, binary_sizes sizes) : cb_(cb), sizes_(sizes) {}
    bool size(int i, const std::string &inherited_usage, bool inherited_sync, std::string &why);
    int64_t place(int i, int64_t at, bool &after_variable, std::string &why);
    bool fail(int line, const std::string &what, std::string &why) const
    {
        why = cb_.file + ":" + std::to_string(line) + ": " + what;
        return false;
    }

private:
    int32_t first_align(int i) const;
    int32_t most_align(int i) const;

    copybook &cb_;
    binary_sizes sizes_;
};

bool sizer::size(int i, const std::string &inherited_usage, bool inherited_sync, std::string &why)
{
    copybook_item &it = cb_.items[static_cast<size_t>(i)];
    if (it.usage.empty())
        it.usage = inherited_usage;
    it.sync = it.sync || inherited_sync;
    if (!it.children.empty()) {
        if (!it.picture.empty())
            return fail(it.line, it.name + " has a PICTURE and items under it", why);
        for (int c : it.children)
            if (!size(c, it.usage, it.sync, why))
                return false;
        it.kind = item_class::group;
        return true;
    }
    const std::string usage = it.usage.empty() ? "DISPLAY" : it.usage;
    if (usage == "COMP-1" || usage == "COMP-2") {
        if (!it.picture.empty())
            return fail(it.line, it.name + " is " + usage + ", which takes no PICTURE", why);
        it.kind = item_class::floating;
        it.usage = usage;
        it.step = usage == "COMP-1" ? 4 : 8;
        it.align = static_cast<int32_t>(it.step);
        return true;
    }
    if (it.picture.empty())
        return fail(it.line, it.name + " has no PICTURE and no items under it", why);
    picture_facts f;
    std::string bad;
    if (!read_picture(it.picture, f, bad))
        return fail(it.line, bad, why);
    it.digits = f.digits;
    it.is_signed = f.is_signed;
    if (it.sign_separate && !(f.is_signed && f.kind == item_class::numeric))
        return fail(it.line, "SIGN SEPARATE on " + it.name + ", which is not a signed numeric item (PIC S9)", why);
    const bool numeric = f.kind == item_class::numeric;
    if (usage == "BINARY" || usage == "COMP-5" || usage == "PACKED-DECIMAL") {
        if (!numeric)
            return fail(it.line, it.name + " is " + usage + " but its PICTURE " + it.picture + " is not numeric", why);
        if (usage == "PACKED-DECIMAL") {
            it.kind = item_class::packed;
            it.step = f.nines / 2 + 1;
        } else {
            if (f.nines > MOST_BINARY_DIGITS)
                return fail(it.line, "a malformed PICTURE '" + it.picture + "': a binary item holds 18 digits at most",
                            why);
            it.kind = item_class::binary;
            const bool small = sizes_ == binary_sizes::byte_too && f.nines <= 2;
            it.step = small ? 1 : f.nines <= 4 ? 2 : f.nines <= 9 ? 4 : 8;
            // IBM's boundaries: a halfword for 2 bytes, a fullword for 4 and 8.
            it.align = static_cast<int32_t>(std::min<int64_t>(it.step, 4));
        }
        it.usage = usage;
        return true;
    }
    if (usage == "DISPLAY-1" || usage == "NATIONAL" || f.kind == item_class::dbcs || f.kind == item_class::national) {
        const bool national = usage == "NATIONAL" || (usage != "DISPLAY-1" && f.kind == item_class::national);
        if (usage == "DISPLAY-1" && f.kind != item_class::dbcs && f.kind != item_class::national)
            return fail(it.line, it.name + " is DISPLAY-1 but its PICTURE " + it.picture + " is not G or N", why);
        if (f.kind == item_class::dbcs && usage == "NATIONAL")
            return fail(it.line, it.name + " is NATIONAL but its PICTURE " + it.picture + " is G", why);
        it.kind = national ? item_class::national : item_class::dbcs;
        it.usage = national ? "NATIONAL" : "DISPLAY-1";
        it.step = f.positions * 2;
        return true;
    }
    it.kind = f.kind;
    it.usage = "DISPLAY";
    it.step = f.positions + (it.sign_separate ? 1 : 0);
    return true;
}

// The boundary of the first elementary item of `i`, where a group begins.
int32_t sizer::first_align(int i) const
{
    const copybook_item &it = cb_.items[static_cast<size_t>(i)];
    if (it.elementary())
        return it.sync ? it.align : 1;
    return it.children.empty() ? 1 : first_align(it.children.front());
}

// The strictest boundary of the synchronized items in `i`.
int32_t sizer::most_align(int i) const
{
    const copybook_item &it = cb_.items[static_cast<size_t>(i)];
    if (it.elementary())
        return it.sync ? it.align : 1;
    int32_t m = 1;
    for (int c : it.children)
        m = std::max(m, most_align(c));
    return m;
}

// Places `i` from offset `at`: its slack bytes, its elements; returns where
// it ends.  The slack bytes before a synchronized item are counted from the
// record's start, and a group begins where its first item does (the slack
// before that lies outside it); a table's element is made a multiple of its
// strictest boundary, so that every element lies as the first does.
int64_t sizer::place(int i, int64_t at, bool &after_variable, std::string &why)
{
    copybook_item &it = cb_.items[static_cast<size_t>(i)];
    it.moves = after_variable;
    const int32_t a = first_align(i);
    it.slack = (a - at % a) % a;
    if (a > 1 && after_variable) {
        fail(it.line,
             it.name +
                 " is SYNCHRONIZED after a table of variable length: its slack bytes would "
                 "depend on the count",
             why);
        return -1;
    }
    it.offset = at + it.slack;
    if (it.elementary()) {
        // step is the item's size, set by size().
    } else {
        int64_t c = it.offset;
        // What lies in a group that moves moves with it.
        bool inner_variable = after_variable;
        for (int k : it.children) {
            copybook_item &child = cb_.items[static_cast<size_t>(k)];
            if (child.redefines >= 0) {
                const copybook_item &old = cb_.items[static_cast<size_t>(child.redefines)];
                bool moved = old.moves;
                if (place(k, old.offset, moved, why) < 0)
                    return -1;
                if (child.varies || old.varies) {
                    fail(child.line,
                         child.name + " REDEFINES " + old.name + (child.varies ? ", and holds" : ", which holds") +
                             " a table of variable length",
                         why);
                    return -1;
                }
                if (child.offset + child.length > old.offset + old.length) {
                    fail(child.line,
                         child.name + " (" + std::to_string(child.length) + " bytes) REDEFINES " + old.name + " (" +
                             std::to_string(old.length) +
                             " bytes): below level 01 an item may not redefine a smaller one",
                         why);
                    return -1;
                }
                continue;
            }
            c = place(k, c, inner_variable, why);
            if (c < 0)
                return -1;
            it.varies = it.varies || child.varies;
        }
        it.step = c - it.offset;
    }
    if (it.table()) {
        const int32_t m = most_align(i);
        if (m > 1 && it.varies) {
            fail(it.line, it.name + " holds SYNCHRONIZED items and a table of variable length", why);
            return -1;
        }
        it.step += (m - it.step % m) % m;
        if (it.depending >= 0)
            it.varies = true;
    }
    if (it.step > MOST_BYTES / std::max(it.occurs_max, 1)) {
        fail(it.line,
             it.name + " would be more than " + std::to_string(MOST_BYTES) +
                 " bytes long: longer than any record kanafmt reads",
             why);
        return -1;
    }
    it.length = it.step * std::max(it.occurs_max, 1);
    if (it.varies)
        after_variable = true;
    return it.offset + it.length;
}

bool has_ancestor(const copybook &cb, int i, const std::string &name, int &at)
{
    for (int p = cb.items[static_cast<size_t>(i)].parent; p >= 0; p = cb.items[static_cast<size_t>(p)].parent)
        if (cb.items[static_cast<size_t>(p)].name == name) {
            at = p;
            return true;
        }
    return false;
}

}  // namespace
std::string kind_name(const copybook_item &it)
{
    switch (it.kind) {
    case item_class::group: return "a group";
    case item_class::alphanumeric: return "PIC " + it.picture;
    case item_class::alphabetic: return "PIC " + it.picture;
    case item_class::alphanumeric_edited: return "alphanumeric-edited (PIC " + it.picture + ")";
    case item_class::numeric: return "numeric (PIC " + it.picture + ")";
    case item_class::numeric_edited: return "numeric-edited (PIC " + it.picture + ")";
    case item_class::packed: return "PACKED-DECIMAL";
    case item_class::binary: return it.usage;
    case item_class::floating: return it.usage + " (floating point)";
    case item_class::dbcs: return "DISPLAY-1 (PIC " + it.picture + ", double-byte)";
    case item_class::national: return "NATIONAL (PIC " + it.picture + ", double-byte)";
    }
    return "";
}

void find_items(const copybook &cb, int record, const std::vector<std::string> &qualified, std::vector<int> &found)
{
    found.clear();
    const size_t end = static_cast<size_t>(cb.items[static_cast<size_t>(record)].end);
    for (size_t i = static_cast<size_t>(record); i < end; i++) {
        if (cb.items[i].name != qualified.front() || cb.items[i].name == "FILLER")
            continue;
        int at = static_cast<int>(i);
        bool all = true;
        for (size_t q = 1; q < qualified.size() && all; q++)
            all = has_ancestor(cb, at, qualified[q], at);
        if (all)
            found.push_back(static_cast<int>(i));
    }
}

std::vector<int> tables_of(const copybook &cb, int i)
{
    std::vector<int> t;
    for (int p = i; p >= 0; p = cb.items[static_cast<size_t>(p)].parent)
        if (cb.items[static_cast<size_t>(p)].table())
            t.push_back(p);
    std::reverse(t.begin(), t.end());
    return t;
}
bool is_text(const copybook_item &it)
{
    return it.kind == item_class::alphanumeric || it.kind == item_class::alphabetic;
}

std::string shown_name(const copybook &cb, int i)
{
    const copybook_item &it = cb.items[static_cast<size_t>(i)];
    int record = i;
    while (cb.items[static_cast<size_t>(record)].parent >= 0)
        record = cb.items[static_cast<size_t>(record)].parent;
    std::vector<int> same;
    find_items(cb, record, {it.name}, same);
    std::string name = it.name;
    for (int p = it.parent; same.size() > 1 && p >= 0; p = cb.items[static_cast<size_t>(p)].parent) {
        name += " OF " + cb.items[static_cast<size_t>(p)].name;
        std::vector<std::string> q{it.name};
        for (int r = it.parent; r >= 0; r = cb.items[static_cast<size_t>(r)].parent) {
            q.push_back(cb.items[static_cast<size_t>(r)].name);
            if (r == p)
                break;
        }
        find_items(cb, record, q, same);
    }
    return name;
}

std::vector<int> varying_items(const copybook &cb)
{
    std::vector<int> v;
    for (int i = cb.items[static_cast<size_t>(cb.record)].end; i-- > cb.record;)
        if (cb.items[static_cast<size_t>(i)].varies)
            v.push_back(i);
    return v;
}

std::vector<int> varying_in(const copybook &cb, int i)
{
    // A group varies where an item in it does: the varying items in `i` are
    // its children that vary.
    std::vector<int> in;
    for (int c : cb.items[static_cast<size_t>(i)].children)
        if (cb.items[static_cast<size_t>(c)].varies)
            in.push_back(c);
    return in;
}

void varying_lengths(const copybook &cb, const std::vector<int> &varying, const std::vector<std::vector<int>> &in,
                     const std::vector<int64_t> *counts, std::vector<int64_t> &element, std::vector<int64_t> &length)
{
    for (size_t k = 0; k < varying.size(); k++) {
        const size_t i = static_cast<size_t>(varying[k]);
        const copybook_item &it = cb.items[i];
        int64_t e = it.step;
        for (int c : in[k])
            e += length[static_cast<size_t>(c)] - cb.items[static_cast<size_t>(c)].length;
        element[i] = e;
        const int64_t n = it.depending < 0    ? it.occurs_max
                          : counts != nullptr ? (*counts)[static_cast<size_t>(it.depending)]
                                              : it.occurs_min;
        length[i] = it.table() ? e * n : e;
    }
}

bool read_copybook(const std::string &file, std::string_view text, binary_sizes sizes, copybook &cb, std::string &why)
{
    cb = copybook();
    cb.file = file;
    std::vector<token> tokens;
    if (!copybook_tokens(file, text, tokens, why))
        return false;
    std::vector<entry> entries;
    if (!parser(file, tokens).entries(entries, why))
        return false;
    const auto fail = [&](int line, const std::string &what) {
        why = file + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    if (entries.empty())
        return fail(1, "no data description entry: a copybook holds at least one record, from level 01");
    std::vector<int> stack;
    std::vector<std::vector<std::string>> depending;
    std::vector<int> depending_line;
    for (entry &e : entries) {
        copybook_item it;
        it.name = e.name;
        it.level = e.level;
        it.line = e.line;
        it.picture = e.picture;
        it.usage = e.usage;
        it.sign_separate = e.sign_separate;
        it.sign_leading = e.sign_leading;
        it.sync = e.sync;
        if (e.occurs) {
            it.occurs_min = static_cast<int32_t>(e.occurs_min);
            it.occurs_max = static_cast<int32_t>(e.occurs_max);
        }
        const int index = static_cast<int>(cb.items.size());
        if (e.level == 1 || e.level == 77) {
            stack.clear();
            if (e.occurs)
                return fail(e.line, "OCCURS on level " + std::string(e.level == 1 ? "01" : "77") + " " + e.name +
                                        ": a record is not a table");
            cb.records.push_back(index);
        } else {
            while (!stack.empty() && cb.items[static_cast<size_t>(stack.back())].level >= e.level)
                stack.pop_back();
            if (stack.empty())
                return fail(e.line, cb.items.empty()
                                        ? "the copybook's first item, " + e.name + ", is at level " +
                                              two_digits(e.level) + ": a record begins at level 01"
                                        : e.name + " at level " + two_digits(e.level) + " follows the 77 level " +
                                              cb.items.back().name + ", which stands alone");
            const copybook_item &parent = cb.items[static_cast<size_t>(stack.back())];
            if (parent.level == 77)
                return fail(e.line, e.name + " at level " + two_digits(e.level) + " follows the 77 level " +
                                        parent.name + ", which stands alone");
            if (!parent.picture.empty() || parent.usage == "COMP-1" || parent.usage == "COMP-2")
                return fail(e.line, e.name + " lies under " + parent.name + " (line " + std::to_string(parent.line) +
                                        "), an elementary item");
            it.parent = stack.back();
            it.dimensions = parent.dimensions;
        }
        if (e.occurs)
            it.dimensions++;
        if (!e.redefines.empty()) {
            // The item redefined comes just before, at the same level, but
            // for other items that redefine it.
            const std::vector<int> &siblings =
                it.parent >= 0 ? cb.items[static_cast<size_t>(it.parent)].children : cb.records;
            int old = -1;
            for (auto s = siblings.rbegin(); s != siblings.rend(); ++s) {
                const copybook_item &before = cb.items[static_cast<size_t>(*s)];
                if (before.redefines >= 0 && cb.items[static_cast<size_t>(before.redefines)].name == e.redefines)
                    continue;
                if (before.name == e.redefines)
                    old = *s;
                break;
            }
            if (it.parent >= 0 && old < 0)
                return fail(e.redefines_line, e.name + " REDEFINES " + e.redefines +
                                                  ", which is not the item just before it at level " +
                                                  std::to_string(e.level));
            if (it.parent >= 0)
                it.redefines = old;
            if (it.parent >= 0 && e.occurs)
                return fail(e.redefines_line, e.name + " REDEFINES " + e.redefines + " and has OCCURS");
            if (old >= 0 && cb.items[static_cast<size_t>(old)].table() && it.parent >= 0)
                return fail(e.redefines_line, e.name + " REDEFINES " + e.redefines + ", which has OCCURS");
            if (it.parent < 0 && old < 0 && std::none_of(cb.records.begin(), cb.records.end() - 1, [&](int r) {
                    return cb.items[static_cast<size_t>(r)].name == e.redefines;
                }))
                return fail(e.redefines_line, e.name + " REDEFINES " + e.redefines + ", which is no record before it");
        }
        cb.items.push_back(std::move(it));
        if (cb.items.back().parent >= 0)
            cb.items[static_cast<size_t>(cb.items.back().parent)].children.push_back(index);
        stack.push_back(index);
        depending.push_back(e.depending);
        depending_line.push_back(e.line);
    }
    for (size_t i = cb.items.size(); i-- > 0;) {
        copybook_item &it = cb.items[i];
        it.end = it.children.empty() ? static_cast<int>(i) + 1 : cb.items[static_cast<size_t>(it.children.back())].end;
    }
    sizer s(cb, sizes);
    for (int r : cb.records)
        if (!s.size(r, "", false, why))
            return false;
    for (int r : cb.records) {
        const size_t end = static_cast<size_t>(cb.items[static_cast<size_t>(r)].end);
        // The counts, found by name before the record is placed.
        for (size_t i = static_cast<size_t>(r); i < end; i++) {
            copybook_item &it = cb.items[i];
            if (depending[i].empty())
                continue;
            std::vector<int> found;
            find_items(cb, r, depending[i], found);
            const std::string prefix = it.name + " DEPENDS ON " + depending[i].front() + ", ";
            if (found.size() != 1)
                return fail(depending_line[i], prefix + (found.empty() ? "which is no item of the record"
                                                                       : "which names more than one item: qualify it"));
            const copybook_item &count = cb.items[static_cast<size_t>(found.front())];
            if (count.kind != item_class::numeric && count.kind != item_class::binary &&
                count.kind != item_class::packed)
                return fail(depending_line[i], prefix + "which is " + kind_name(count) +
                                                   ": a count is a numeric item, DISPLAY, binary or packed");
            if (upper_case(count.picture).find_first_of("VP") != std::string::npos)
                return fail(depending_line[i], prefix + "whose PICTURE " + count.picture + " is not a whole number");
            if (count.dimensions > 0)
                return fail(depending_line[i], prefix + "which lies in a table");
            it.depending = found.front();
        }
        bool after_variable = false;
        if (s.place(r, 0, after_variable, why) < 0)
            return false;
        for (size_t i = static_cast<size_t>(r); i < end; i++) {
            const copybook_item &it = cb.items[i];
            if (it.depending < 0)
                continue;
            const copybook_item &count = cb.items[static_cast<size_t>(it.depending)];
            const std::string prefix = it.name + " DEPENDS ON " + count.name + ", ";
            if (count.offset + count.length > it.offset)
                return fail(depending_line[i], prefix + "which lies " +
                                                   (count.offset >= it.offset + it.length ? "after" : "inside") +
                                                   " it: a table's count comes before the table");
            if (count.moves)
                return fail(depending_line[i], prefix + "which lies after a table of variable length");
        }
    }
    cb.record = cb.records.front();
    return true;
}

bool choose_record(copybook &cb, const std::string &name, std::string &why)
{
    const std::string wanted = upper_case(name);
    std::string all;
    for (int r : cb.records) {
        if (cb.items[static_cast<size_t>(r)].name == wanted) {
            cb.record = r;
            return true;
        }
        all += (all.empty() ? "" : ", ") + cb.items[static_cast<size_t>(r)].name;
    }
    why = cb.file + " has no record named " + name + "; its records are " + all;
    return false;
}

int64_t record_length(const copybook &cb)
{
    return cb.items[static_cast<size_t>(cb.record)].length;
}

std::string layout_text(const copybook &cb)
{
    const size_t end = static_cast<size_t>(cb.items[static_cast<size_t>(cb.record)].end);
    const std::vector<int> varying = varying_items(cb);
    std::vector<std::vector<int>> in;
    for (int v : varying)
        in.push_back(varying_in(cb, v));
    std::vector<int64_t> element(cb.items.size()), lengths(cb.items.size());
    varying_lengths(cb, varying, in, nullptr, element, lengths);
    const copybook_item &whole = cb.items[static_cast<size_t>(cb.record)];
    const int64_t least = whole.varies ? lengths[static_cast<size_t>(cb.record)] : whole.length;
    const std::string heading = "level name";
    std::vector<std::string> names;
    size_t width = heading.size();
    for (size_t i = static_cast<size_t>(cb.record); i < end; i++) {
        int depth = 0;
        for (int p = cb.items[i].parent; p >= 0; p = cb.items[static_cast<size_t>(p)].parent)
            depth++;
        char level[8];
        std::snprintf(level, sizeof level, "%02d", cb.items[i].level);
        names.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + level + " " + cb.items[i].name);
        width = std::max(width, names.back().size());
    }
    const auto columns = [&](const std::string &name, const std::string &start, const std::string &bytes) {
        std::string l = name + std::string(width - name.size(), ' ');
        l += std::string(start.size() < 8 ? 8 - start.size() : 1, ' ') + start;
        l += std::string(bytes.size() < 8 ? 8 - bytes.size() : 1, ' ') + bytes;
        return l + "  ";
    };
    std::string out = columns(heading, "start", "length") + "what\n";
    for (size_t i = static_cast<size_t>(cb.record); i < end; i++) {
        const copybook_item &it = cb.items[i];
        std::vector<std::string> what;
        if (it.elementary()) {
            std::string w = it.picture.empty() ? "" : "PIC " + it.picture;
            if (it.usage != "DISPLAY" || it.picture.empty())
                w += (w.empty() ? "" : " ") + it.usage;
            what.push_back(w);
        } else {
            what.push_back("group");
        }
        if (it.sign_separate)
            what.push_back(std::string("SIGN ") + (it.sign_leading ? "LEADING" : "TRAILING") + " SEPARATE");
        if (it.sync && it.elementary() && it.align > 1)
            what.push_back("SYNC" + (it.slack > 0 ? " after " + std::to_string(it.slack) + " slack byte" +
                                                        (it.slack > 1 ? "s" : "")
                                                  : std::string()));
        if (it.redefines >= 0)
            what.push_back("REDEFINES " + cb.items[static_cast<size_t>(it.redefines)].name);
        if (it.table()) {
            std::string w = "OCCURS " + (it.depending >= 0 ? std::to_string(it.occurs_min) + " TO " : std::string()) +
                            std::to_string(it.occurs_max) + " TIMES";
            if (it.depending >= 0)
                w += " DEPENDING ON " + cb.items[static_cast<size_t>(it.depending)].name;
            what.push_back(w + ", step " + std::to_string(it.step));
        }
        if (it.moves)
            what.push_back("variably located: its start is with every table full");
        else if (it.varies && !it.table())
            what.push_back("its length with every table full");
        std::string joined;
        for (const std::string &w : what)
            joined += (joined.empty() ? "" : ", ") + w;
        out += columns(names[i - static_cast<size_t>(cb.record)], std::to_string(it.offset + 1),
                       std::to_string(it.table() ? it.step : it.length)) +
               joined + "\n";
    }
    const copybook_item &r = cb.items[static_cast<size_t>(cb.record)];
    out += "record " + r.name + ": " +
           (least == r.length
                ? std::to_string(r.length) + " bytes"
                : std::to_string(least) + " to " + std::to_string(r.length) + " bytes, by the counts of its tables") +
           "\n";
    return out;
}
