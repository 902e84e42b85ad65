#include "tools/kanafmt/copybook.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Columns of fixed-format source, from 1: the sequence area (1-6), the
// indicator (7), the program text (8-72); what follows is no part of it.
constexpr size_t INDICATOR_COLUMN = 7;
constexpr size_t TEXT_END_COLUMN = 72;
// The longest table and the most digits a numeric item holds.
constexpr int64_t MOST_ELEMENTS = 0x7FFFFFFF;
constexpr int32_t MOST_DIGITS = 31;
constexpr int32_t MOST_BINARY_DIGITS = 18;
// Near names listed for an unknown one, at most.
constexpr size_t NEAR_NAMES = 5;
// The longest record placed: every offset and length fits a 32-bit count.
constexpr int64_t MOST_BYTES = 0x7FFFFFFF;
// The most fields that names choose in one record (a table of tables named
// whole can hold more elements than memory would).
constexpr size_t MOST_FIELDS = 1000000;

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// A level number as it is written: 05.
std::string two_digits(int level)
{
    std::string text = std::to_string(level);
    if (level < 10)
        text.insert(text.begin(), '0');
    return text;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

// A piece of program text and the source line it begins on.
struct piece {
    std::string text;
    int line;
};

// The tab stops of the source are every 8 columns.
std::string expand_tabs(std::string_view line)
{
    std::string out;
    for (char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else if (c != '\r')
            out.push_back(c);
    }
    return out;
}

// Fixed format unless a line shows otherwise: its sequence area partly
// blank (text begins in it, as "01 CUST." does), or a character in the
// indicator column that is no indicator.
bool fixed_format(const std::vector<std::string> &lines)
{
    for (const std::string &l : lines) {
        if (l.find_first_not_of(' ') == std::string::npos)
            continue;
        const std::string_view sequence = std::string_view(l).substr(0, INDICATOR_COLUMN - 1);
        const size_t blanks = static_cast<size_t>(std::count(sequence.begin(), sequence.end(), ' '));
        // A short line is all sequence area: text in it is free-format text.
        if (l.size() < INDICATOR_COLUMN)
            return false;
        if (blanks != 0 && blanks != sequence.size())
            return false;
        if (l.size() >= INDICATOR_COLUMN &&
            std::string_view(" *-/Dd").find(l[INDICATOR_COLUMN - 1]) == std::string_view::npos)
            return false;
    }
    return true;
}

// Where a literal left open by `text` is: true when the text ends inside one.
bool literal_open(std::string_view text)
{
    char quote = 0;
    for (char c : text) {
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
    }
    return quote != 0;
}

// The program text of the source: comment lines, sequence and
// identification areas left out, continued literals joined; an inline
// comment (*>) ends its line.
bool program_text(const std::string &file, std::string_view source, std::vector<piece> &pieces, std::string &why)
{
    std::vector<std::string> lines;
    for (size_t from = 0; from <= source.size();) {
        const size_t nl = source.find('\n', from);
        const size_t end = nl == std::string_view::npos ? source.size() : nl;
        lines.push_back(expand_tabs(source.substr(from, end - from)));
        if (nl == std::string_view::npos)
            break;
        from = nl + 1;
    }
    const bool fixed = fixed_format(lines);
    for (size_t n = 0; n < lines.size(); n++) {
        const int line = static_cast<int>(n + 1);
        std::string text = lines[n];
        bool continued = false;
        if (fixed) {
            const char indicator = text.size() >= INDICATOR_COLUMN ? text[INDICATOR_COLUMN - 1] : ' ';
            if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd')
                continue;
            continued = indicator == '-';
            text = text.size() > INDICATOR_COLUMN ? text.substr(INDICATOR_COLUMN, TEXT_END_COLUMN - INDICATOR_COLUMN)
                                                  : std::string();
        } else {
            const size_t first = text.find_first_not_of(' ');
            if (first != std::string::npos && text.compare(first, 2, "*>") == 0)
                continue;
        }
        // An inline comment, outside a literal.
        for (size_t i = 0, quote = 0; i + 1 < text.size(); i++) {
            if (quote == 0 && (text[i] == '"' || text[i] == '\''))
                quote = static_cast<size_t>(text[i]);
            else if (quote != 0 && text[i] == static_cast<char>(quote))
                quote = 0;
            else if (quote == 0 && text[i] == '*' && text[i + 1] == '>') {
                text.resize(i);
                break;
            }
        }
        if (!continued) {
            pieces.push_back({text, line});
            continue;
        }
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        if (pieces.empty()) {
            why = file + ":" + std::to_string(line) + ": a continuation line with no line before it";
            return false;
        }
        std::string &before = pieces.back().text;
        if (literal_open(before)) {
            // The literal goes on after the quote that opens the
            // continuation, the blanks of the line before kept.
            if (text[first] != '"' && text[first] != '\'') {
                why = file + ":" + std::to_string(line) +
                      ": a literal is continued, but the continuation line does not begin with a quote";
                return false;
            }
            before.append(text, first + 1);
        } else {
            while (!before.empty() && before.back() == ' ')
                before.pop_back();
            before.append(text, first);
        }
    }
    return true;
}

enum class token_kind { word, literal, period };

struct token {
    token_kind kind;
    std::string text;  // a word in capitals; a literal as written
    int line;
};

// Words, literals and separator periods; commas and semicolons followed by
// a blank are separators too, and dropped.
void tokens_of(const std::vector<piece> &pieces, std::vector<token> &tokens)
{
    for (const piece &p : pieces) {
        const std::string &t = p.text;
        size_t i = 0;
        while (i < t.size()) {
            const char c = t[i];
            const bool at_end = i + 1 >= t.size() || is_blank(t[i + 1]);
            if (is_blank(c) || ((c == ',' || c == ';') && at_end)) {
                i++;
                continue;
            }
            if (c == '.' && at_end) {
                tokens.push_back({token_kind::period, ".", p.line});
                i++;
                continue;
            }
            // A literal: quoted, perhaps after a prefix (X"..", N"..").
            size_t q = i;
            while (q < t.size() && q - i < 2 && std::string_view("XxNnGgZzBb").find(t[q]) != std::string_view::npos)
                q++;
            if (q < t.size() && (t[q] == '"' || t[q] == '\'')) {
                const char quote = t[q];
                size_t e = q + 1;
                for (; e < t.size(); e++) {
                    if (t[e] == quote) {
                        if (e + 1 < t.size() && t[e + 1] == quote)
                            e++;
                        else
                            break;
                    }
                }
                tokens.push_back({token_kind::literal, t.substr(i, e + 1 - i), p.line});
                i = e + 1;
                continue;
            }
            size_t e = i;
            while (e < t.size() && !is_blank(t[e]) && t[e] != '"' && t[e] != '\'') {
                const bool last = e + 1 >= t.size() || is_blank(t[e + 1]);
                if ((t[e] == '.' || t[e] == ',' || t[e] == ';') && last)
                    break;
                e++;
            }
            tokens.push_back({token_kind::word, upper(std::string_view(t).substr(i, e - i)), p.line});
            i = e;
        }
    }
}

bool is_number(std::string_view w)
{
    return !w.empty() && w.size() <= 10 &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t number_of(std::string_view w)
{
    int64_t v = 0;
    for (char c : w)
        v = v * 10 + (c - '0');
    return v;
}

// A user-defined word of COBOL: letters, digits, hyphens and underscores,
// neither beginning nor ending with a hyphen, with at least one letter.
bool is_name(std::string_view w)
{
    if (w.empty() || w.size() > 30 || w.front() == '-' || w.back() == '-')
        return false;
    bool letter = false;
    for (char c : w) {
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (!((c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return letter;
}

// The words that begin a clause of a data description entry.
bool begins_clause(std::string_view w)
{
    static const char *const words[] = {
        "REDEFINES", "PIC",       "PICTURE",  "USAGE",         "SIGN",     "LEADING",     "TRAILING",
        "SYNC",      "SYNCHRONIZED", "OCCURS", "VALUE",        "VALUES",   "JUST",        "JUSTIFIED",
        "BLANK",     "DISPLAY",   "DISPLAY-1", "NATIONAL",     "BINARY",   "COMP",        "COMPUTATIONAL",
        "COMP-1",    "COMP-2",    "COMP-3",   "COMP-4",        "COMP-5",   "COMPUTATIONAL-1", "COMPUTATIONAL-2",
        "COMPUTATIONAL-3", "COMPUTATIONAL-4", "COMPUTATIONAL-5", "PACKED-DECIMAL", "POINTER", "INDEX",
        "PROCEDURE-POINTER", "FUNCTION-POINTER", "RENAMES", "INDEXED", "ASCENDING", "DESCENDING", "IS"};
    return std::find_if(std::begin(words), std::end(words), [&](const char *x) { return w == x; }) !=
           std::end(words);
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
            const std::string two = upper(pic.substr(i, 2));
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
            if (!is_number(inside) || number_of(inside) == 0 || number_of(inside) > MOST_ELEMENTS) {
                why = "a malformed PICTURE '" + std::string(pic) + "': a repeat count must be a number from 1, in "
                      "parentheses after its symbol";
                return false;
            }
            count = number_of(inside);
            next = close + 1;
        }
        int64_t width = 1;
        switch (c) {
        case 'X': x++; break;
        case 'A': a++; break;
        case '9': nine++; f.digits += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1)); f.nines += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1)); break;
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
        case 'P': p++; f.digits += static_cast<int32_t>(std::min<int64_t>(count, MOST_DIGITS + 1)); width = 0; break;
        case 'G': g++; break;
        case 'N': n++; break;
        case 'B': case '0': case '/': simple_insert++; break;
        case 'Z': case '*': case '+': case '-': case ',': case '.': case '$': numeric_edit++; break;
        case 'C': case 'D': numeric_edit++; width = 2; break;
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
        f.kind = simple_insert > 0 ? item_class::alphanumeric_edited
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
        if (lead.kind == token_kind::word && (lead.text == "COPY" || lead.text == "REPLACE" ||
                                              lead.text == "REPLACING"))
            return fail(lead.line,
                        "a " + lead.text + " statement: a copybook read by kanafmt holds its entries written out, "
                        "with no COPY or REPLACE inside it",
                        why);
        if (lead.kind != token_kind::word || !is_number(lead.text) || lead.text.size() > 2)
            return fail(lead.line, "'" + lead.text + "' where a level number (01 to 49, 66, 77 or 88) begins an "
                                   "entry",
                        why);
        entry e;
        e.level = static_cast<int>(number_of(lead.text));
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
            if (e.name != "FILLER" && !is_name(e.name))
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
        if (t.kind == token_kind::word && (t.text == "IS" || t.text == "ARE" || t.text == "THRU" ||
                                           t.text == "THROUGH" || t.text == "ALL")) {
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
    while (more() && t_[i_].kind == token_kind::word && !begins_clause(t_[i_].text) && is_name(t_[i_].text)) {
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
        if (!more() || t_[i_].kind != token_kind::word || !is_name(t_[i_].text))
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
            return fail(t.line, "USAGE " + u + ": " + (u == "INDEX" ? "index" : "pointer") +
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
        if (!more() || !is_number(t_[i_].text))
            return fail(t.line, "OCCURS needs its number of elements", why);
        e.occurs_max = number_of(t_[i_++].text);
        if (skip("TO")) {
            if (!more() || !is_number(t_[i_].text))
                return fail(t.line, "OCCURS m TO n needs the most elements after TO", why);
            e.occurs_min = e.occurs_max;
            e.occurs_max = number_of(t_[i_++].text);
        } else {
            e.occurs_min = e.occurs_max;
        }
        skip("TIMES");
        if (skip("DEPENDING")) {
            skip("ON");
            if (!more() || t_[i_].kind != token_kind::word || !is_name(t_[i_].text))
                return fail(t.line, "DEPENDING ON needs the name of the item that holds the count", why);
            e.depending.push_back(t_[i_++].text);
            while (skip("OF") || skip("IN")) {
                if (!more() || !is_name(t_[i_].text))
                    return fail(t.line, "OF needs the name of a group", why);
                e.depending.push_back(t_[i_++].text);
            }
        }
        if (e.occurs_max < 1 || e.occurs_max > MOST_ELEMENTS || e.occurs_min > e.occurs_max)
            return fail(t.line, "OCCURS " + std::to_string(e.occurs_min) + " TO " + std::to_string(e.occurs_max) +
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
                return fail(it.line, "a malformed PICTURE '" + it.picture + "': a binary item holds 18 digits at most", why);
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
        fail(it.line, it.name + " is SYNCHRONIZED after a table of variable length: its slack bytes would "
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
                    fail(child.line, child.name + " REDEFINES " + old.name + (child.varies ? ", and holds" : ", which holds") +
                                         " a table of variable length",
                         why);
                    return -1;
                }
                if (child.offset + child.length > old.offset + old.length) {
                    fail(child.line, child.name + " (" + std::to_string(child.length) + " bytes) REDEFINES " + old.name +
                                         " (" + std::to_string(old.length) +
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
        fail(it.line, it.name + " would be more than " + std::to_string(MOST_BYTES) +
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

// The items of the record named by `qualified`: a name, then the groups
// that hold it (NAME OF GROUP OF RECORD), each above the one before.
void find_name(const copybook &cb, int record, const std::vector<std::string> &qualified, std::vector<int> &found)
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

// The tables that `i` lies in, itself included, outermost first.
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

// A name as messages give it: qualified by its group where the record has
// another item of that name.
std::string shown_name(const copybook &cb, int i)
{
    const copybook_item &it = cb.items[static_cast<size_t>(i)];
    int record = i;
    while (cb.items[static_cast<size_t>(record)].parent >= 0)
        record = cb.items[static_cast<size_t>(record)].parent;
    std::vector<int> same;
    find_name(cb, record, {it.name}, same);
    std::string name = it.name;
    for (int p = it.parent; same.size() > 1 && p >= 0; p = cb.items[static_cast<size_t>(p)].parent) {
        name += " OF " + cb.items[static_cast<size_t>(p)].name;
        std::vector<std::string> q{it.name};
        for (int r = it.parent; r >= 0; r = cb.items[static_cast<size_t>(r)].parent) {
            q.push_back(cb.items[static_cast<size_t>(r)].name);
            if (r == p)
                break;
        }
        find_name(cb, record, q, same);
    }
    return name;
}

std::string subscripted(const std::string &name, const std::vector<int32_t> &subscripts)
{
    if (subscripts.empty())
        return name;
    std::string s = name;
    for (size_t k = 0; k < subscripts.size(); k++) {
        s.push_back(k > 0 ? ',' : '(');
        s.append(std::to_string(subscripts[k]));
    }
    s.push_back(')');
    return s;
}

// The distance between two names, in letters changed, added or left out.
size_t distance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// True when `name` holds every part of `wanted` (the words between its
// hyphens), as CUST-KANA-NAME holds CUST-NAME's.
bool holds_parts(const std::string &name, const std::string &wanted)
{
    std::string padded(1, '-');
    padded.append(name).push_back('-');
    std::string part;
    size_t from = 0;
    while (from <= wanted.size()) {
        const size_t hyphen = std::min(wanted.find('-', from), wanted.size());
        part.assign(1, '-');
        part.append(wanted, from, hyphen - from).push_back('-');
        if (padded.find(part) == std::string::npos)
            return false;
        from = hyphen + 1;
    }
    return true;
}

// The items of the record whose length depends on a count (tables of
// variable length, and what holds them), each after those in it.
std::vector<int> varying_items(const copybook &cb)
{
    std::vector<int> v;
    for (int i = cb.items[static_cast<size_t>(cb.record)].end; i-- > cb.record;)
        if (cb.items[static_cast<size_t>(i)].varies)
            v.push_back(i);
    return v;
}

// The varying items that lie directly in `i`: in it, with no other varying
// item between.
std::vector<int> varying_in(const copybook &cb, int i)
{
    std::vector<int> in;
    for (int c : cb.items[static_cast<size_t>(i)].children) {
        const copybook_item &child = cb.items[static_cast<size_t>(c)];
        if (child.varies) {
            in.push_back(c);
        } else if (!child.elementary()) {
            const std::vector<int> deeper = varying_in(cb, c);
            in.insert(in.end(), deeper.begin(), deeper.end());
        }
    }
    return in;
}

// The lengths of the varying items by the counts `count_of` gives their
// tables (the element of each in `element`, the whole in `length`), as
// sizer::place() sized them with every table full: the slack bytes are
// the same, the elements as many as the count says.
template <class counts>
void varying_lengths(const copybook &cb, const std::vector<int> &varying, const std::vector<std::vector<int>> &in,
                     const counts &count_of, std::vector<int64_t> &element, std::vector<int64_t> &length)
{
    for (size_t k = 0; k < varying.size(); k++) {
        const size_t i = static_cast<size_t>(varying[k]);
        const copybook_item &it = cb.items[i];
        int64_t e = it.step;
        for (int c : in[k])
            e += length[static_cast<size_t>(c)] - cb.items[static_cast<size_t>(c)].length;
        element[i] = e;
        length[i] = it.table() ? e * (it.depending >= 0 ? count_of(it) : it.occurs_max) : e;
    }
}

std::string hex_bytes(std::string_view b)
{
    std::string s;
    char x[4];
    for (char ch : b) {
        const unsigned char c = static_cast<unsigned char>(ch);
        std::snprintf(x, sizeof x, "%s%02X", s.empty() ? "" : " ", c);
        s += x;
    }
    return s;
}

// The count a count item holds; false when its bytes are no number.
bool read_count(const copybook_item &c, std::string_view b, bool ebcdic, int64_t &value)
{
    value = 0;
    bool negative = false;
    if (c.kind == item_class::binary) {
        uint64_t v = 0;
        for (char x : b)
            v = v << 8 | static_cast<unsigned char>(x);
        if (c.is_signed && !b.empty() && (static_cast<unsigned char>(b[0]) & 0x80) != 0) {
            value = -1;
            return true;
        }
        value = v > static_cast<uint64_t>(MOST_ELEMENTS) ? MOST_ELEMENTS + 1 : static_cast<int64_t>(v);
        return true;
    }
    if (c.kind == item_class::packed) {
        for (size_t k = 0; k < b.size(); k++) {
            const unsigned hi = static_cast<unsigned char>(b[k]) >> 4, lo = static_cast<unsigned char>(b[k]) & 15;
            if (hi > 9)
                return false;
            value = std::min<int64_t>(value * 10 + hi, MOST_ELEMENTS + 1);
            if (k + 1 < b.size()) {
                if (lo > 9)
                    return false;
                value = std::min<int64_t>(value * 10 + lo, MOST_ELEMENTS + 1);
            } else if (lo == 0xD || lo == 0xB) {
                negative = true;
            } else if (lo < 0xA) {
                return false;
            }
        }
        if (negative)
            value = -value;
        return true;
    }
    // DISPLAY: digits, the sign in the zone of the first or last, or in a
    // byte of its own.
    std::string_view digits = b;
    if (c.sign_separate) {
        const unsigned char s = static_cast<unsigned char>(c.sign_leading ? b.front() : b.back());
        const unsigned char plus = ebcdic ? 0x4E : '+', minus = ebcdic ? 0x60 : '-';
        if (s != plus && s != minus)
            return false;
        negative = s == minus;
        digits = c.sign_leading ? b.substr(1) : b.substr(0, b.size() - 1);
    }
    for (size_t k = 0; k < digits.size(); k++) {
        const unsigned char x = static_cast<unsigned char>(digits[k]);
        const bool signed_here = c.is_signed && !c.sign_separate && (c.sign_leading ? k == 0 : k + 1 == digits.size());
        int d = -1;
        if (ebcdic) {
            const unsigned zone = x >> 4, low = x & 15;
            if (low <= 9 && (zone == 0xF || (signed_here && (zone == 0xC || zone == 0xD)))) {
                d = static_cast<int>(low);
                negative = negative || (signed_here && zone == 0xD);
            }
        } else if (x >= '0' && x <= '9') {
            d = x - '0';
        } else if (signed_here && x >= 0x70 && x <= 0x79) {
            d = x - 0x70;
            negative = true;
        }
        if (d < 0)
            return false;
        value = std::min<int64_t>(value * 10 + d, MOST_ELEMENTS + 1);
    }
    if (negative)
        value = -value;
    return true;
}

std::string range_of(int64_t start, int64_t length)
{
    return std::to_string(start + 1) + ":" + std::to_string(length);
}

}  // namespace

bool read_copybook(const std::string &file, std::string_view text, binary_sizes sizes, copybook &cb,
                   std::string &why)
{
    cb = copybook();
    cb.file = file;
    std::vector<piece> pieces;
    if (!program_text(file, text, pieces, why))
        return false;
    std::vector<token> tokens;
    tokens_of(pieces, tokens);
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
                                        : e.name + " at level " + two_digits(e.level) +
                                              " follows the 77 level " + cb.items.back().name +
                                              ", which stands alone");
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
            find_name(cb, r, depending[i], found);
            const std::string prefix = it.name + " DEPENDS ON " + depending[i].front() + ", ";
            if (found.size() != 1)
                return fail(depending_line[i], prefix + (found.empty() ? "which is no item of the record"
                                                                        : "which names more than one item: qualify it"));
            const copybook_item &count = cb.items[static_cast<size_t>(found.front())];
            if (count.kind != item_class::numeric && count.kind != item_class::binary &&
                count.kind != item_class::packed)
                return fail(depending_line[i],
                            prefix + "which is " + kind_name(count) + ": a count is a numeric item, DISPLAY, binary or packed");
            if (upper(count.picture).find_first_of("VP") != std::string::npos)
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
    const std::string wanted = upper(name);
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
    varying_lengths(cb, varying, in, [](const copybook_item &t) { return t.occurs_min; }, element, lengths);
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
           (least == r.length ? std::to_string(r.length) + " bytes"
                              : std::to_string(least) + " to " + std::to_string(r.length) +
                                    " bytes, by the counts of its tables") +
           "\n";
    return out;
}

namespace {

// A name as COBOL writes it: NAME [OF|IN GROUP]... [(S1[,S2]...)], the
// subscripts after the name or after the whole.
bool read_reference(std::string_view text, std::vector<std::string> &qualified, std::vector<int32_t> &subscripts,
                    bool &has_subscripts)
{
    std::string t = upper(text);
    const size_t open = t.find('(');
    has_subscripts = open != std::string::npos;
    if (has_subscripts) {
        const size_t close = t.find(')', open);
        if (close == std::string::npos || t.find('(', close) != std::string::npos)
            return false;
        std::string inside = t.substr(open + 1, close - open - 1);
        std::string rest = t.substr(close + 1);
        t = t.substr(0, open) + " " + rest;
        for (char &c : inside)
            if (c == ',')
                c = ' ';
        size_t k = 0;
        while ((k = inside.find_first_not_of(' ', k)) != std::string::npos) {
            const size_t e = std::min(inside.find(' ', k), inside.size());
            const std::string_view n = std::string_view(inside).substr(k, e - k);
            if (!is_number(n) || number_of(n) > MOST_ELEMENTS)
                return false;
            subscripts.push_back(static_cast<int32_t>(number_of(n)));
            k = e;
        }
        if (subscripts.empty())
            return false;
    }
    std::vector<std::string> words;
    size_t k = 0;
    while ((k = t.find_first_not_of(' ', k)) != std::string::npos) {
        const size_t e = std::min(t.find(' ', k), t.size());
        words.push_back(t.substr(k, e - k));
        k = e;
    }
    if (words.empty() || words.size() % 2 == 0)
        return false;
    for (size_t w = 0; w < words.size(); w++) {
        if (w % 2 == 1) {
            if (words[w] != "OF" && words[w] != "IN")
                return false;
        } else if (!is_name(words[w])) {
            return false;
        } else {
            qualified.push_back(words[w]);
        }
    }
    return true;
}

// The item's elementary PIC X and PIC A items with every subscript, each
// element of the tables beneath `i`; what REDEFINES, and fillers, are left
// out of a group.
// False when they are more than MOST_FIELDS.  `names`: each item's name as
// shown_name() gives it, found once.
bool text_items(const copybook &cb, int i, std::vector<int32_t> &subscripts, bool named,
                std::vector<std::string> &names, std::vector<chosen_item> &out)
{
    const copybook_item &it = cb.items[static_cast<size_t>(i)];
    if (!named && (it.redefines >= 0 || it.name == "FILLER"))
        return true;
    const size_t depth = subscripts.size();
    const bool own = it.table() && static_cast<int>(depth) < it.dimensions;
    const int32_t n = own ? it.occurs_max : 1;
    std::string &name = names[static_cast<size_t>(i)];
    if (name.empty())
        name = shown_name(cb, i);
    for (int32_t e = 1; e <= n; e++) {
        if (own)
            subscripts.push_back(e);
        if (it.elementary()) {
            if (is_text(it))
                out.push_back({i, subscripts, subscripted(name, subscripts)});
            if (out.size() > MOST_FIELDS)
                return false;
        } else {
            for (int c : it.children)
                if (!text_items(cb, c, subscripts, false, names, out))
                    return false;
        }
        subscripts.resize(depth);
    }
    return true;
}

}  // namespace

int64_t item_start(const copybook &cb, const chosen_item &c)
{
    const std::vector<int> t = tables_of(cb, c.item);
    int64_t start = cb.items[static_cast<size_t>(c.item)].offset;
    for (size_t k = 0; k < t.size() && k < c.subscripts.size(); k++)
        start += (c.subscripts[k] - 1) * cb.items[static_cast<size_t>(t[k])].step;
    return start;
}

bool choose_items(const copybook &cb, const std::vector<std::string> &names, std::vector<chosen_item> &chosen,
                  std::string &why)
{
    chosen.clear();
    const copybook_item &record = cb.items[static_cast<size_t>(cb.record)];
    std::vector<std::string> shown_names(cb.items.size());
    for (const std::string &name : names) {
        std::vector<std::string> qualified;
        std::vector<int32_t> subscripts;
        bool has_subscripts = false;
        if (!read_reference(name, qualified, subscripts, has_subscripts)) {
            why = "--field " + name + ": with --copybook, a name as COBOL writes it, such as CUST-NAME, "
                  "PHONE-KANA(2), ITEM(2,1) or NAME OF GROUP";
            return false;
        }
        std::vector<int> found;
        find_name(cb, cb.record, qualified, found);
        if (found.empty()) {
            // The names nearest in spelling, or those that hold it.
            std::vector<std::pair<size_t, std::string>> near;
            for (size_t i = static_cast<size_t>(cb.record); i < static_cast<size_t>(record.end); i++) {
                const std::string &n = cb.items[i].name;
                if (n == "FILLER")
                    continue;
                const size_t d = distance(n, qualified.front());
                if (d <= std::max<size_t>(2, qualified.front().size() / 3) || holds_parts(n, qualified.front()))
                    near.emplace_back(d, shown_name(cb, static_cast<int>(i)));
            }
            std::stable_sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            std::vector<int> unqualified;
            find_name(cb, cb.record, {qualified.front()}, unqualified);
            why = "--field " + name + ": the record " + record.name + " of " + cb.file + " has no item " +
                  (unqualified.empty() ? "named " + qualified.front() : "of that name in that group");
            if (!unqualified.empty()) {
                why += "; " + qualified.front() + " is ";
                for (size_t k = 0; k < unqualified.size(); k++)
                    why += (k > 0 ? ", " : "") + shown_name(cb, unqualified[k]);
            } else if (!near.empty()) {
                why += "; near names: ";
                for (size_t k = 0; k < near.size() && k < NEAR_NAMES; k++)
                    why += (k > 0 ? ", " : "") + near[k].second;
            }
            return false;
        }
        if (found.size() > 1) {
            why = "--field " + name + ": " + qualified.front() + " names " + std::to_string(found.size()) +
                  " items of the record " + record.name + "; qualify it: ";
            for (size_t k = 0; k < found.size(); k++)
                why += (k > 0 ? ", " : "") + shown_name(cb, found[k]);
            return false;
        }
        const int i = found.front();
        const copybook_item &it = cb.items[static_cast<size_t>(i)];
        const std::string shown = shown_name(cb, i);
        const std::vector<int> tables = tables_of(cb, i);
        if (subscripts.size() > tables.size()) {
            why = "--field " + name + ": " + shown +
                  (tables.empty() ? " lies in no table and takes no subscript"
                                  : " lies in " + std::to_string(tables.size()) + " table" +
                                        (tables.size() > 1 ? "s" : "") + " and takes " +
                                        std::to_string(tables.size()) + " subscript" + (tables.size() > 1 ? "s" : ""));
            return false;
        }
        for (size_t k = 0; k < subscripts.size(); k++) {
            const copybook_item &t = cb.items[static_cast<size_t>(tables[k])];
            if (subscripts[k] < 1 || subscripts[k] > t.occurs_max) {
                why = "--field " + name + ": " + (tables.size() > 1 ? "subscript " + std::to_string(k + 1) + " of " : "") +
                      shown + " counts the elements of " + t.name + ", from 1 to " + std::to_string(t.occurs_max) +
                      (t.depending >= 0 ? " (at most; " + cb.items[static_cast<size_t>(t.depending)].name +
                                              " says how many each record holds)"
                                        : "");
                return false;
            }
        }
        if (subscripts.size() < tables.size() && it.elementary() && !it.table()) {
            std::vector<int32_t> first(tables.size(), 1);
            std::vector<int32_t> last;
            for (int t : tables)
                last.push_back(cb.items[static_cast<size_t>(t)].occurs_max);
            why = "--field " + name + ": " + shown + " lies in the table " +
                  cb.items[static_cast<size_t>(tables[subscripts.size()])].name + "; name an element, " +
                  subscripted(shown, first) + " to " + subscripted(shown, last) +
                  ", or the table to take every element";
            return false;
        }
        if (it.elementary() && !is_text(it)) {
            chosen_item c{i, subscripts, ""};
            c.subscripts.resize(tables.size(), 1);
            why = "--field " + name + ": " + shown + " is " + kind_name(it) + ", " + std::to_string(it.step) +
                  " byte" + (it.step > 1 ? "s" : "") + " at " + std::to_string(item_start(cb, c) + 1) +
                  ": only PIC X and PIC A items are formatted";
            if (it.kind == item_class::dbcs || it.kind == item_class::national)
                why += "; its bytes carry no shift codes, and the module would read them as single-byte katakana";
            return false;
        }
        std::vector<chosen_item> items;
        if (!text_items(cb, i, subscripts, true, shown_names, items) || chosen.size() + items.size() > MOST_FIELDS) {
            why = "--field " + name + ": the names choose more than " + std::to_string(MOST_FIELDS) +
                  " fields of a record; name fewer elements";
            return false;
        }
        if (items.empty()) {
            why = "--field " + name + ": " + shown + " holds no PIC X or PIC A item to format";
            return false;
        }
        chosen.insert(chosen.end(), items.begin(), items.end());
    }
    // In record order; an element chosen twice is formatted once.
    std::vector<std::pair<int64_t, size_t>> order;
    for (size_t k = 0; k < chosen.size(); k++)
        order.emplace_back(item_start(cb, chosen[k]), k);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<chosen_item> sorted;
    std::vector<int64_t> starts;
    for (const auto &[start, k] : order) {
        chosen_item &c = chosen[k];
        const bool again = !sorted.empty() && sorted.back().item == c.item && sorted.back().subscripts == c.subscripts;
        if (again)
            continue;
        const int64_t length = cb.items[static_cast<size_t>(c.item)].step;
        if (!sorted.empty() && start < starts.back() + cb.items[static_cast<size_t>(sorted.back().item)].step) {
            why = "--field: " + sorted.back().label + " (" +
                  range_of(starts.back(), cb.items[static_cast<size_t>(sorted.back().item)].step) + ") and " +
                  c.label + " (" + range_of(start, length) +
                  ") overlap through REDEFINES: each byte of the record belongs to one field at most";
            chosen.clear();
            return false;
        }
        starts.push_back(start);
        sorted.push_back(std::move(c));
    }
    chosen = std::move(sorted);
    return true;
}

bool items_fixed(const copybook &cb, const std::vector<chosen_item> &chosen)
{
    for (const chosen_item &c : chosen) {
        if (cb.items[static_cast<size_t>(c.item)].moves)
            return false;
        for (int t : tables_of(cb, c.item))
            if (cb.items[static_cast<size_t>(t)].depending >= 0 || cb.items[static_cast<size_t>(t)].varies)
                return false;
    }
    return true;
}

record_walk::record_walk(const copybook &cb, const std::vector<chosen_item> &chosen, bool ebcdic)
    : cb_(cb), chosen_(chosen), ebcdic_(ebcdic), varying_(varying_items(cb)), count_(cb.items.size()),
      element_(cb.items.size()), length_(cb.items.size())
{
    for (int i = cb.record; i < cb.items[static_cast<size_t>(cb.record)].end; i++) {
        const int d = cb.items[static_cast<size_t>(i)].depending;
        if (d < 0)
            continue;
        counted_tables_.push_back(i);
        if (std::find(counted_.begin(), counted_.end(), d) == counted_.end())
            counted_.push_back(d);
    }
    for (int v : varying_)
        varying_in_.push_back(varying_in(cb, v));
    // An item lies where the layout puts it, moved by what each varying
    // item before it (in it or in a group that holds it) gains or loses.
    for (const chosen_item &c : chosen) {
        tables_.push_back(tables_of(cb, c.item));
        std::vector<int> before;
        for (int a = c.item; cb.items[static_cast<size_t>(a)].parent >= 0; a = cb.items[static_cast<size_t>(a)].parent) {
            const copybook_item &it = cb.items[static_cast<size_t>(a)];
            const int anchor = it.redefines >= 0 ? it.redefines : a;
            for (int s : cb.items[static_cast<size_t>(it.parent)].children) {
                if (s == anchor)
                    break;
                if (cb.items[static_cast<size_t>(s)].varies)
                    before.push_back(s);
            }
        }
        before_.push_back(before);
    }
}

bool record_walk::place(std::string_view record, std::vector<placed_item> &placed, std::string &why)
{
    placed.clear();
    for (int c : counted_) {
        const copybook_item &it = cb_.items[static_cast<size_t>(c)];
        if (static_cast<int64_t>(record.size()) < it.offset + it.length) {
            why = "the record is " + std::to_string(record.size()) + " bytes, too short for the count " + it.name +
                  " (" + range_of(it.offset, it.length) + "); written unchanged";
            return false;
        }
        const std::string_view bytes = record.substr(static_cast<size_t>(it.offset), static_cast<size_t>(it.length));
        int64_t v = 0;
        if (!read_count(it, bytes, ebcdic_, v)) {
            why = "the count " + it.name + " (" + range_of(it.offset, it.length) + ") holds " + hex_bytes(bytes) +
                  ", which is no number; written unchanged";
            return false;
        }
        count_[static_cast<size_t>(c)] = v;
    }
    for (int i : counted_tables_) {
        const copybook_item &t = cb_.items[static_cast<size_t>(i)];
        const int64_t v = count_[static_cast<size_t>(t.depending)];
        if (v < t.occurs_min || v > t.occurs_max) {
            const copybook_item &it = cb_.items[static_cast<size_t>(t.depending)];
            why = "the count " + it.name + " (" + range_of(it.offset, it.length) + ") holds " +
                  hex_bytes(record.substr(static_cast<size_t>(it.offset), static_cast<size_t>(it.length))) + ", " +
                  std::to_string(v) + ", outside the range of " + t.name + ", " + std::to_string(t.occurs_min) +
                  " to " + std::to_string(t.occurs_max) + "; written unchanged";
            return false;
        }
    }
    varying_lengths(cb_, varying_, varying_in_,
                    [&](const copybook_item &t) { return count_[static_cast<size_t>(t.depending)]; }, element_,
                    length_);
    for (size_t k = 0; k < chosen_.size(); k++) {
        const chosen_item &c = chosen_[k];
        const std::vector<int> &tables = tables_[k];
        int64_t start = cb_.items[static_cast<size_t>(c.item)].offset;
        for (int v : before_[k])
            start += length_[static_cast<size_t>(v)] - cb_.items[static_cast<size_t>(v)].length;
        bool exists = true;
        for (size_t j = 0; j < tables.size(); j++) {
            const copybook_item &t = cb_.items[static_cast<size_t>(tables[j])];
            if (t.depending >= 0 && c.subscripts[j] > count_[static_cast<size_t>(t.depending)])
                exists = false;
            start += (c.subscripts[j] - 1) * (t.varies ? element_[static_cast<size_t>(tables[j])] : t.step);
        }
        if (!exists)
            continue;
        const int64_t length = cb_.items[static_cast<size_t>(c.item)].step;
        if (static_cast<int64_t>(record.size()) < start + length) {
            why = "the record is " + std::to_string(record.size()) + " bytes, too short for " + c.label + " (" +
                  range_of(start, length) + " in this record); written unchanged";
            placed.clear();
            return false;
        }
        placed.push_back({static_cast<size_t>(start), static_cast<size_t>(length), k});
    }
    return true;
}
