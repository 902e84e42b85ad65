// kanafmt_option_docs: the documents' part that kanafmt's table of options
// (options.h) writes, printed on standard output.
//
//   kanafmt_option_docs man     the man page's OPTIONS, ENCODING NAMES and the
//                               first paragraph of EXIT STATUS, in troff
//   kanafmt_option_docs guide   the guide's table of options, its sentence of
//                               the exit statuses and the encodings' names
//
// The documents hold this text between two marks; the test docs.options
// (tests/docs/options_agree.py) checks that it is current, and the build's
// target doc_options writes it in.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/encoding_names.h"
#include "tools/kanafmt/options.h"

namespace {

bool option_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// `text` with its backslashes and hyphens as troff takes them.
std::string roff_escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '-')
            out += c == '-' ? "\\-" : "\\e";
        else
            out.push_back(c);
    }
    return out;
}

// A word of running text in troff: each option name in it (--width, -h) in
// bold, its hyphens never a place to break the line, and the word never
// hyphenated.
std::string roff_word(std::string_view word)
{
    std::string out;
    bool named = false;
    for (size_t i = 0; i < word.size();) {
        // --name, or -x: a hyphen that starts the word or follows punctuation.
        const bool after_word = i > 0 && option_char(word[i - 1]);
        const size_t letter = i + 1 < word.size() && word[i + 1] == '-' ? i + 2 : i + 1;
        const bool starts_option = word[i] == '-' && !after_word && letter < word.size() &&
                                   option_char(word[letter]) && word[letter] != '-';
        if (!starts_option) {
            if (word[i] == '\\')
                out += "\\e";
            else
                out.push_back(word[i]);
            i++;
            continue;
        }
        size_t end = i + 1;
        while (end < word.size() && option_char(word[end]))
            end++;
        out += "\\fB";
        out += roff_escaped(word.substr(i, end - i));
        out += "\\fR";
        named = true;
        i = end;
    }
    if (!named)
        return out;
    std::string whole = "\\%";
    return whole += out;
}

// A line of running text in troff.
std::string roff_line(std::string_view text)
{
    std::string out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find(' ', from), text.size());
        if (!out.empty())
            out.push_back(' ');
        out += roff_word(text.substr(from, end - from));
        from = end + 1;
    }
    // A line that starts with a control character would be a request.
    std::string line = out[0] == '.' || out[0] == '\'' ? "\\&" : "";
    line += out;
    return line += "\n";
}

// An option's value as the man page's tag shows it: the words a user
// replaces (N, LIST) in italics, the words typed as they are (on, =all) in
// bold.
std::string roff_argument(std::string_view argument)
{
    std::string out;
    for (size_t i = 0; i < argument.size();) {
        if (!option_char(argument[i]) && argument[i] != '=') {
            out += argument[i++];
            continue;
        }
        size_t end = i;
        bool lower = false;
        while (end < argument.size() && (option_char(argument[end]) || argument[end] == '=')) {
            lower |= argument[end] >= 'a' && argument[end] <= 'z';
            end++;
        }
        out += lower ? "\\fB" : "\\fI";
        out += roff_escaped(argument.substr(i, end - i));
        out += "\\fR";
        i = end;
    }
    return out;
}

// The man page's tag of the row that begins with option `first` of
// `section`, as option_row_tag() gives --help's.
std::string roff_tag(const option_section &section, size_t first)
{
    std::string tag;
    for (size_t i = first; i < section.options.size() && (i == first || section.options[i].same_row); i++) {
        const option_spec &s = section.options[i];
        for (const std::string &name : {s.alias, s.name}) {
            if (name.empty())
                continue;
            if (!tag.empty())
                tag += ", ";
            tag += "\\fB\\%";
            tag += roff_escaped(name);
            tag += "\\fR";
        }
        if (!s.argument.empty()) {
            if (s.value != option_value::optional)
                tag += ' ';
            tag += roff_argument(s.argument);
        }
    }
    return tag;
}

void print_man()
{
    std::string out = ".SH OPTIONS\n";
    for (const option_section &section : option_table()) {
        out += ".SS " + section.name + "\n";
        if (!section.man_note.empty())
            out += roff_line(section.man_note);
        for (size_t i = 0; i < section.options.size(); i++) {
            const option_spec &s = section.options[i];
            if (s.same_row)
                continue;
            out += ".TP\n" + roff_tag(section, i) + "\n";
            if (!s.help.empty())
                out += roff_line(s.help + ".");
            std::string_view more = s.more;
            while (!more.empty()) {
                const size_t end = std::min(more.find('\n'), more.size());
                out += roff_line(more.substr(0, end));
                more.remove_prefix(std::min(end + 1, more.size()));
            }
        }
    }
    out += ".SH ENCODING NAMES\n";
    for (kana_encoding e : LISTED_ENCODINGS)
        out += std::string(".TP\n") + roff_line(encoding_name(e)) + roff_line(encoding_option_names(e));
    out += ".SH EXIT STATUS\n" + roff_line(exit_status_sentence());
    std::fputs(out.c_str(), stdout);
}

// `text` in a cell of a Markdown table.
std::string cell(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '|')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

void print_guide()
{
    std::string out = "| Option | Meaning |\n|---|---|\n";
    for (const option_section &section : option_table())
        for (size_t i = 0; i < section.options.size(); i++)
            if (!section.options[i].same_row) {
                out += "| `" + cell(option_row_tag(section, i)) + "` |";
                if (!section.options[i].help.empty()) {
                    out += ' ';
                    out += cell(section.options[i].help);
                }
                out += " |\n";
            }
    out += "\nExit status: " + exit_status_sentence() + "\n\nThe encodings' other names, in any case:";
    const char *separator = " ";
    for (kana_encoding e : LISTED_ENCODINGS) {
        out += separator + std::string(encoding_name(e));
        const std::string all = encoding_option_names(e);
        std::string_view names = all;
        const char *comma = " ";
        while (!names.empty()) {
            const size_t end = std::min(names.find(", "), names.size());
            out += comma;
            out += '`';
            out += names.substr(0, end);
            out += '`';
            names.remove_prefix(std::min(end + 2, names.size()));
            comma = ", ";
        }
        separator = "; ";
    }
    std::fputs((out + ".\n").c_str(), stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "man")
        print_man();
    else if (what == "guide")
        print_guide();
    else {
        std::fputs("usage: kanafmt_option_docs man|guide\n", stderr);
        return EXIT_USAGE;
    }
    return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_DATA;
}
