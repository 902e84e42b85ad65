#include "tools/kanafmt/copybook_source.h"

#include <algorithm>

namespace {

// Columns of fixed-format source, from 1: the sequence area (1-6), the
// indicator (7), the program text (8-72); what follows is no part of it.
constexpr size_t INDICATOR_COLUMN = 7;
constexpr size_t TEXT_END_COLUMN = 72;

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

// True when `text` ends inside a literal.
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
            tokens.push_back({token_kind::word, upper_case(std::string_view(t).substr(i, e - i)), p.line});
            i = e;
        }
    }
}

}  // namespace
std::string upper_case(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}
bool is_data_name(std::string_view w)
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
bool copybook_tokens(const std::string &file, std::string_view source, std::vector<token> &tokens, std::string &why)
{
    std::vector<piece> pieces;
    if (!program_text(file, source, pieces, why))
        return false;
    tokens_of(pieces, tokens);
    return true;
}
