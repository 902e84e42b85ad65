#include "tools/kanafmt/options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#ifndef DRELMOX_VERSION
#define DRELMOX_VERSION "unknown"
#endif

namespace {

constexpr int32_t MAX_THREADS = 256;
// A block holds its descriptor and at least one record descriptor; the
// packer holds one block at a time, so memory stays bounded.
constexpr int32_t MIN_BLOCK_SIZE = 8;
constexpr int32_t MAX_BLOCK_SIZE = 16 << 20;
constexpr int32_t MAX_COUNT = 0x7FFFFFFF;
static_assert(DEFAULT_MAX_RECORD % (1 << 20) == 0, "--help gives the default in MiB");

// --help's layout: the meaning of an option starts in this column, and no
// line is longer than HELP_WIDTH.
constexpr size_t HELP_INDENT = 22;
constexpr size_t HELP_WIDTH = 79;

const char USAGE_HEAD[] =
    "Usage: kanafmt [OPTION]... [FILE]...\n"
    "Format each value of the FILEs (standard input when none, or -) with the\n"
    "$KANA routine of the drelmox module, as the host does, and write one\n"
    "result per value.\n";

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string count_in_words(int64_t n)
{
    static const char *const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return n >= 0 && n < 10 ? words[n] : std::to_string(n);
}

// --column LIST: comma-separated numbers and names.  "", or the reason when
// the list is empty or holds an empty entry or the number 0.
std::string parse_columns(std::string_view list, std::vector<column_choice> &columns)
{
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string_view item = list.substr(from, comma == std::string_view::npos ? comma : comma - from);
        column_choice c;
        if (all_digits(item)) {
            int64_t number = 0;
            if (!parse_decimal(item, 1, MAX_COUNT, number))
                return "--column numbers count from 1, not '" + std::string(item) + "'";
            c.number = static_cast<size_t>(number);
        } else if (!item.empty()) {
            c.name = item;
        } else {
            return "--column needs a comma-separated list of column numbers or names, such as 2,kana";
        }
        columns.push_back(std::move(c));
        if (comma == std::string_view::npos)
            return "";
        from = comma + 1;
    }
}

// --field START:LENGTH, both from 1.  "", or the reason.
std::string parse_field(std::string_view text, std::vector<byte_field> &fields)
{
    const size_t colon = text.find(':');
    int64_t start = 0;
    int64_t length = 0;
    if (colon == std::string_view::npos || !parse_decimal(text.substr(0, colon), 1, MAX_COUNT, start) ||
        !parse_decimal(text.substr(colon + 1), 1, MAX_COUNT, length))
        return "--field needs START:LENGTH, a byte offset from 1 and a length, not '" + std::string(text) + "'";
    fields.push_back({static_cast<size_t>(start - 1), static_cast<size_t>(length)});
    return "";
}

// Puts the fields in record order; false, with the reason, when two overlap.
bool order_fields(std::vector<byte_field> &fields, std::string &why)
{
    std::stable_sort(fields.begin(), fields.end(),
                     [](const byte_field &a, const byte_field &b) { return a.start < b.start; });
    for (size_t i = 1; i < fields.size(); i++)
        if (fields[i].start < fields[i - 1].start + fields[i - 1].length) {
            why = "the fields " + field_range(fields[i - 1]) + " and " + field_range(fields[i]) +
                  " overlap: each byte of the record belongs to one field at most";
            return false;
        }
    return true;
}

// The kinds of option, each filling in what its entry of the table needs.

option_spec flag(std::string name, void (*on)(options &), std::string help, std::string more = "")
{
    option_spec s{.name = std::move(name), .help = std::move(help), .more = std::move(more)};
    s.set = [on](const std::string &, options &o) {
        on(o);
        return std::string();
    };
    return s;
}

// An option that takes a value, with no `set` yet.
option_spec with_value(std::string name, std::string argument, std::string takes, std::string help,
                       std::string more)
{
    return {.name = std::move(name),
            .argument = std::move(argument),
            .value = option_value::required,
            .help = std::move(help),
            .more = std::move(more),
            .takes = std::move(takes)};
}

// A number from `least` to `most`; a value out of that range is refused in
// the same words.
option_spec count(const std::string &name, std::string argument, int32_t options::*field, int64_t least,
                  int64_t most, std::string help, std::string more = "")
{
    option_spec s = with_value(name, std::move(argument),
                               "a number from " + std::to_string(least) + " to " + std::to_string(most),
                               std::move(help), std::move(more));
    s.set = [name, field, least, most, takes = s.takes](const std::string &v, options &o) {
        int64_t n = 0;
        if (!parse_decimal(v, least, most, n))
            return name + " needs " + takes + ", not '" + v + "'";
        o.*field = static_cast<int32_t>(n);
        return std::string();
    };
    return s;
}

// One of two words, `first` or `second`; the field is set when it is `on`.
option_spec choice(const std::string &name, const std::string &first, const std::string &second,
                   const std::string &on, bool options::*field, std::string takes, std::string help,
                   std::string more = "")
{
    option_spec s = with_value(name, first + "|" + second, std::move(takes), std::move(help), std::move(more));
    s.set = [name, first, second, on, field, takes = s.takes](const std::string &v, options &o) {
        if (v != first && v != second)
            return name + " takes " + takes;
        o.*field = v == on;
        return std::string();
    };
    return s;
}

// A path that may not be empty.
option_spec path(const std::string &name, std::string argument, std::string options::*field, std::string takes,
                 std::string help, std::string more = "")
{
    option_spec s = with_value(name, std::move(argument), std::move(takes), std::move(help), std::move(more));
    s.set = [name, field, takes = s.takes](const std::string &v, options &o) {
        if (v.empty())
            return name + " needs " + takes;
        o.*field = v;
        return std::string();
    };
    return s;
}

// `other` does not go with `self`, for the reason `why`.
exclusion not_with(const std::string &self, const std::string &other, const std::string &why)
{
    return {other, other + " does not go with " + self + ": " + why};
}

// What does not go with variable records, --rdw or --bdw (`self`).
std::vector<exclusion> not_with_variable(const std::string &self)
{
    const char *separators = "a variable record is found by its descriptor, not by separators and line ends; use "
                             "--field START:LENGTH for its fields";
    return {not_with(self, "--csv", separators), not_with(self, "--tsv", separators),
            not_with(self, "--record-length", "each record's length is in its descriptor"),
            not_with(self, "--fixed", "each record is written with a descriptor of its own new length"),
            not_with(self, "--utf8", "a descriptor counts the bytes of the record as it is")};
}

// What does not go with CSV or TSV records, --csv or --tsv (`self`).
std::vector<exclusion> not_with_csv(const std::string &self)
{
    return {not_with(self, "--copybook", "a copybook's record has its items at byte offsets, not separated columns"),
            {"--field", "--field takes byte offsets of fixed layouts, --column the fields of " + self +
                            ": use one of them"},
            not_with(self, "--record-length", "its records are found by the CSV rules"),
            not_with(self, "--fixed", "a field of it has no fixed width")};
}

void print_usage();

void print_version()
{
    std::printf("kanafmt %s\n", DRELMOX_VERSION);
}

std::vector<option_section> make_table()
{
    const options defaults;
    const std::string width_default = "default: " + count_in_words(WIDTH_PER_BYTE) + " bytes per input byte";
    std::vector<option_section> table;

    option_section input{.name = "Input"};
    input.options.push_back(count(
        "--record-length", "N", &options::record_length, 1, static_cast<int64_t>(MAX_VALUE),
        "fixed-length records of N bytes (default: lines, LF or CRLF)",
        "A last record shorter than N is a data error and written unchanged."));
    input.options.push_back(flag("--rdw", [](options &o) { o.rdw = true; },
                                 "variable records, each led by a record descriptor word (record format V); each "
                                 "written with a new one",
                                 "A descriptor is a 2-byte big-endian length and two bytes 00 00; a bad one is a "
                                 "data error, after which the rest of the input is copied unchanged."));
    input.options.back().excludes = not_with_variable("--rdw");
    input.options.push_back(flag("--bdw", [](options &o) { o.rdw = o.bdw = true; },
                                 "the records sit in blocks, each led by a block descriptor word (format VB; "
                                 "implies --rdw)",
                                 "The records written are packed into blocks of at most --block-size bytes, in "
                                 "order."));
    input.options.back().excludes = not_with_variable("--bdw");
    input.options.push_back(choice(
        "--descriptor-length", "whole", "data", "data", &options::descriptor_data,
        "whole (the length counts the descriptor) or data (only what follows it)",
        "a descriptor's length counts the descriptor (whole, the mainframe's rule, default) or only what follows "
        "it"));
    input.options.push_back(count("--block-size", "N", &options::block_size, MIN_BLOCK_SIZE, MAX_BLOCK_SIZE,
                                  "with --bdw: blocks written of at most N bytes (default " +
                                      std::to_string(DEFAULT_BLOCK_SIZE) + ")"));
    input.options.push_back(count(
        "--max-record-length", "N", &options::max_record, 1, static_cast<int64_t>(MAX_VALUE),
        "a longer record is a data error and copied unchanged (default " + std::to_string(DEFAULT_MAX_RECORD) +
            ", " + std::to_string(DEFAULT_MAX_RECORD >> 20) + " MiB)",
        "It is copied a piece at a time, never held whole, so the limit also bounds the memory that a run "
        "takes."));
    // "sjis, euc-jp or ebcdic", and the same with the default marked.
    std::string encodings;
    std::string encodings_marked;
    for (size_t i = 0; i < std::size(LISTED_ENCODINGS); i++) {
        const char *separator = i == 0 ? "" : i + 1 == std::size(LISTED_ENCODINGS) ? " or " : ", ";
        encodings += separator + std::string(encoding_option(LISTED_ENCODINGS[i]));
        encodings_marked += separator + std::string(encoding_option(LISTED_ENCODINGS[i])) +
                            (LISTED_ENCODINGS[i] == defaults.enc ? " (default)" : "");
    }
    option_spec encoding = with_value("--encoding", "E", encodings, encodings_marked + " (other names below)",
                                      "The names are taken in any case; see ENCODING NAMES.");
    encoding.set = [encodings](const std::string &v, options &o) {
        if (!encoding_of_option(v, &o.enc))
            return "unknown encoding '" + v + "': use " + encodings + " (--help lists their other names)";
        return std::string();
    };
    input.options.push_back(encoding);
    input.options.push_back(choice(
        "--dbcs", "on", "off", "on", &options::dbcs, "on or off",
        std::string("double-byte mode (default ") + (defaults.dbcs ? "on" : "off") + ")",
        "On, katakana units are joined into syllables and every multi-byte character (a kanji, a hiragana, an "
        "EBCDIC double-byte section) is kept whole; off, every byte stands alone, as on a single-byte host."));
    input.options.push_back(flag("--utf8", [](options &o) { o.utf8 = true; },
                                 "the input is UTF-8, converted to the encoding and back",
                                 "Each value goes to Shift-JIS or EUC-JP, through the module, and its result back "
                                 "to UTF-8; it does not go with --encoding ebcdic."));
    input.options.push_back(flag("--fold", [](options &o) { o.fold = true; },
                                 "with --utf8: fold full-width katakana to half-width first"));
    table.push_back(input);

    option_section fields{.name = "Fields",
                          .help_note = "only these are formatted, every other byte is copied",
                          .man_note = "Only the chosen fields are formatted; every other byte of the record is "
                                      "copied."};
    option_spec csv = flag("--csv", [](options &o) { o.separator = ','; },
                           "comma- or tab-separated records (RFC 4180 quoting)",
                           "A formatted field is quoted on output exactly when it was quoted on input.");
    csv.excludes = not_with_csv("--csv");
    csv.excludes.insert(csv.excludes.begin(), {"--tsv"});
    fields.options.push_back(csv);
    fields.options.push_back(flag("--tsv", [](options &o) { o.separator = '\t'; }, ""));
    fields.options.back().same_row = true;
    fields.options.back().excludes = not_with_csv("--tsv");
    option_spec column = with_value("--column", "LIST", "a list of column numbers or names",
                                    "with --csv/--tsv: the fields to format, by number from 1 or, with --header, "
                                    "by name (comma-separated: 2,kana)",
                                    "");
    column.set = [](const std::string &v, options &o) { return parse_columns(v, o.columns); };
    fields.options.push_back(column);
    fields.options.push_back(flag("--header", [](options &o) { o.header = true; },
                                  "with --csv/--tsv: the first record names the fields and is copied unchanged"));
    option_spec field = with_value(
        "--field", "START:LEN", "START:LENGTH",
        "LEN bytes from byte START (from 1) of each record (line), written as a field of --width bytes (default " +
            std::to_string(WIDTH_PER_BYTE) + " x LEN), padded with the record's blank; repeatable",
        "The blank is 40 in EBCDIC and 20 otherwise; fields may not overlap, and a record too short for a field "
        "is a data error, written unchanged.");
    // START:LENGTH, or with --copybook a name: known once every option is read.
    field.set = [](const std::string &v, options &o) {
        o.field_names.push_back(v);
        return std::string();
    };
    // (--fold needs --utf8.)
    field.excludes = {not_with("--field", "--utf8", "its offsets are bytes of the record as it is")};
    fields.options.push_back(field);
    table.push_back(fields);

    option_section copybook{.name = "Copybook", .help_note = "records described by a COBOL copybook"};
    option_spec layout_of = path(
        "--copybook", "FILE", &options::copybook, "the path of a COBOL copybook",
        "the layout of each record; records are fixed, of the copybook's length, unless --rdw or --bdw",
        "The copybook is fixed-format source (sequence numbers in columns 1-6, the indicator in 7, columns 73-80 "
        "ignored) or free-format; its items are sized and placed as IBM's compilers place them, the slack bytes "
        "of SYNCHRONIZED items included.\n"
        "66 RENAMES, COPY and REPLACE inside it, POINTER and INDEX items and clauses not read are usage errors "
        "naming the file and the line.");
    layout_of.excludes = {not_with("--copybook", "--column", "a copybook's record has its items at byte offsets, "
                                                             "not separated columns"),
                          not_with("--copybook", "--header", "a copybook's record has no header"),
                          not_with("--copybook", "--utf8", "the copybook's offsets are bytes of the record as it is")};
    copybook.options.push_back(layout_of);
    // The same --field as above (the parser takes the first entry of a
    // name); this entry is what --help and the documents say of it here.
    option_spec named = with_value(
        "--field", "NAME", "START:LENGTH",
        "with --copybook: an item as COBOL names it (CUST-NAME, PHONE(2), ITEM(2,1), NAME OF GROUP, a group, a "
        "table, the record); only PIC X and PIC A items; repeatable",
        "A group names every PIC X and PIC A item in it (an item that REDEFINES is left out unless named), a "
        "table without subscripts every element.\n"
        "An element past the count of its record's table is not formatted; a count that is no number or lies "
        "outside its table's range is a data error, and the record is written unchanged.");
    named.set = field.set;
    copybook.options.push_back(named);
    copybook.options.push_back(flag("--layout", [](options &o) { o.layout = true; },
                                    "with --copybook: print each item's level, name, start, length and what it "
                                    "is, and the record's length"));
    copybook.options.push_back(choice(
        "--binary-sizes", "2-4-8", "1-2-4-8", "1-2-4-8", &options::binary_byte_too,
        "2-4-8 (the mainframe's) or 1-2-4-8",
        "with --copybook: the bytes of a binary item by its digits (default 2-4-8, the mainframe's; 1-2-4-8 "
        "gives 1-2 digits one byte)"));
    copybook.options.push_back(path("--copybook-record", "NAME", &options::copybook_record,
                                    "the name of a record (01 level) of the copybook",
                                    "with --copybook: the record (01 level) to read (default: the first)"));
    table.push_back(copybook);

    option_section output{.name = "Output"};
    output.options.push_back(count("--width", "N", &options::width, 1, MAX_COUNT,
                                   "the format width (" + width_default + ")", "The default never cuts a result."));
    output.options.push_back(flag("--fixed", [](options &o) { o.fixed = true; },
                                  "write the whole field, width bytes blank-padded; with --record-length, records "
                                  "with no line end between them"));
    option_spec show = flag(
        "--show", [](options &o) { o.show = true; },
        "one line per value: the value, a tab, the result (UTF-8); control characters shown as \\t, \\n or \\xNN",
        "With fields, the record's number and a tab come first.\n"
        "A CR is \\x0D, and EBCDIC 25 (its line feed) is \\n, so that every value is one line with one tab; an "
        "EBCDIC result is shown without the record's blanks at its end.");
    show.excludes = {{"--fixed"}};
    output.options.push_back(show);
    option_spec report{.name = "--report",
                       .argument = "[=all]",
                       .value = option_value::optional,
                       .help = "a data-quality summary on standard error at the end; =all lists every kind of "
                               "kana left, not only the ten most frequent",
                       .takes = "=all"};
    report.set = [](const std::string &v, options &o) {
        o.report = true;
        o.report_all = v == "all";
        return v.empty() || o.report_all ? std::string() : "--report takes no value or =all, not '" + v + "'";
    };
    output.options.push_back(report);
    option_spec messages = with_value("--messages", "N|all",
                                      "a number from 0 to " + std::to_string(MAX_COUNT) + " or all",
                                      "report the first N data errors one by one, or all of them (default " +
                                          std::to_string(DEFAULT_MAX_MESSAGES) + "); the others are counted",
                                      "The count of the errors not reported is the last message.");
    messages.set = [takes = messages.takes](const std::string &v, options &o) {
        if (v == "all")
            o.max_messages = ALL_MESSAGES;
        else if (!parse_decimal(v, 0, MAX_COUNT, o.max_messages))
            return "--messages needs " + takes + ", not '" + v + "'";
        return std::string();
    };
    output.options.push_back(messages);
    table.push_back(output);

    option_section speed{.name = "Speed"};
    speed.options.push_back(count("--threads", "N", &options::threads, 1, MAX_THREADS,
                                  "format on N threads (default: one per core, at most " +
                                      std::to_string(DEFAULT_MAX_THREADS) + ")",
                                  "Output, messages and report are the same for every N."));
    table.push_back(speed);

    option_section module{.name = "Module"};
    module.options.push_back(path("--module", "PATH", &options::module_path, "a path",
                                  "the module to load (default: the one beside kanafmt, else the installed one)",
                                  "Before any input is read, the module is held to a sample of the known answers of "
                                  "--about: a module that fails is refused (exit status 1) and nothing is written.\n"
                                  "A call of $KANA that has not returned after " +
                                      std::to_string(RUN_CALL_LIMIT.count()) +
                                      " seconds (and one more for each MiB of the value) ends the run with a line "
                                      "naming the module, the input and the record (exit status 1); no real value "
                                      "takes near that long."));
    module.options.push_back(path(
        "--about", "MODULE", &options::about, "the path of a module",
        "print what MODULE says about itself, check its records and hold its $KANA to known answers",
        "The known answers are those of kanafmt's own plain form of the routine on values built into it; each "
        "wrong answer, or a call with no answer within " +
            std::to_string(KNOWN_ANSWER_LIMIT.count()) +
            " seconds, is a FAULT line with the value as --show shows it.\n"
        "The verdict is sound, with exit status 0, only when every check passed.\n"
        "The module is loaded and checked in a child process, so a module that crashes gets a FAULT line naming "
        "the signal or exception and the verdict NOT SOUND.\n"
        "Where kanafmt cannot start that process, the verdict is NOT CHECKED (exit status 1): nothing is said of "
        "the module, and the check can be run again."));
    option_spec help{.name = "--help", .alias = "-h", .more = "print the usage text, or the version, and exit."};
    help.print = print_usage;
    module.options.push_back(help);
    option_spec version{.name = "--version", .same_row = true};
    version.print = print_version;
    module.options.push_back(version);
    table.push_back(module);
    return table;
}

// `text` filled into lines of at most HELP_WIDTH, each after `indent`
// blanks, the first after `first` in place of them.
std::string filled(const std::string &first, const std::string &text, size_t indent)
{
    std::string out = first;
    size_t column = first.size();
    bool line_empty = true;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = std::min(text.find(' ', from), text.size());
        const std::string word = text.substr(from, end - from);
        from = end + 1;
        if (word.empty())
            continue;
        if (!line_empty && column + 1 + word.size() > HELP_WIDTH) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            column++;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

std::string usage_text()
{
    std::string text = USAGE_HEAD;
    for (const option_section &section : option_table()) {
        text += section.name == "Input" ? "\n" : "";
        text += section.name + (section.help_note.empty() ? "" : " (" + section.help_note + ")") + ":\n";
        for (size_t i = 0; i < section.options.size(); i++) {
            if (section.options[i].same_row)
                continue;
            std::string tag = "  " + option_row_tag(section, i);
            const std::string &help = section.options[i].help;
            if (help.empty())
                text += tag + "\n";
            else if (tag.size() + 2 > HELP_INDENT)
                text += tag + "\n" + filled(std::string(HELP_INDENT, ' '), help, HELP_INDENT);
            else
                text += filled(tag + std::string(HELP_INDENT - tag.size(), ' '), help, HELP_INDENT);
        }
    }
    text += "\n" + filled("Exit status: ", exit_status_sentence(), 0);
    return text;
}

void print_usage()
{
    std::fputs(usage_text().c_str(), stdout);
    std::fputs("\nEncoding names (any case):\n", stdout);
    for (kana_encoding e : LISTED_ENCODINGS)
        std::printf("  %-10s %s\n", encoding_name(e), encoding_option_names(e).c_str());
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "kanafmt: %s\nTry 'kanafmt --help'.\n", message.c_str());
    return EXIT_USAGE;
}

// What the options of variable records need (what does not go with them is
// in the table); -1 when they go together.
int check_variable(const options &o, const std::set<std::string> &given)
{
    const bool block_size_given = given.count("--block-size") > 0;
    if (!o.rdw) {
        if (block_size_given)
            return usage_error("--block-size packs variable records into blocks: add --bdw");
        if (given.count("--descriptor-length") > 0)
            return usage_error("--descriptor-length reads the descriptors of variable records: add --rdw or "
                               "--bdw");
        return -1;
    }
    if (block_size_given && !o.bdw)
        return usage_error("--block-size packs variable records into blocks: use --bdw in place of --rdw");
    return -1;
}

// --field as START:LENGTH without --copybook, as a name with it, and what
// the copybook's options need; -1 when they go together.
int check_copybook(options &o, const std::set<std::string> &given)
{
    if (o.copybook.empty()) {
        for (const char *name : {"--layout", "--binary-sizes", "--copybook-record"})
            if (given.count(name) > 0)
                return usage_error(std::string(name) + " reads a copybook: add --copybook FILE");
        for (const std::string &text : o.field_names) {
            const std::string why = parse_field(text, o.fields);
            if (!why.empty())
                return usage_error(text.find(':') == std::string::npos && !all_digits(text)
                                       ? "--field " + text + " names an item: add --copybook FILE, or give "
                                         "START:LENGTH"
                                       : why);
        }
        o.field_names.clear();
        return -1;
    }
    std::vector<byte_field> range;
    for (const std::string &text : o.field_names)
        if (parse_field(text, range).empty())
            return usage_error("--field " + text + " is a byte range, and with --copybook --field names items: "
                               "START:LENGTH and names are not mixed in one run");
    if (o.field_names.empty() && !o.layout)
        return usage_error("--copybook needs --field NAME, the items to format (or --layout to see them)");
    return -1;
}

// What the field options need, and the fields themselves (what does not go
// with them is in the table); -1 when they go together.
int check_fields(options &o)
{
    const bool csv = o.separator != 0;
    const std::string name = o.separator == ',' ? "--csv" : "--tsv";
    if (!csv) {
        if (!o.columns.empty())
            return usage_error("--column chooses fields of --csv or --tsv records; for byte offsets use "
                               "--field START:LENGTH");
        if (o.header)
            return usage_error("--header reads the names of --csv or --tsv fields: add --csv or --tsv");
    } else {
        if (o.enc == kana_encoding::ebcdic)
            return usage_error(name + " needs --encoding sjis or euc-jp: EBCDIC records have no ASCII "
                                      "separators or line ends to split on; use --field START:LENGTH "
                                      "for the fields of fixed records");
        if (o.columns.empty())
            return usage_error(name + " needs --column: the fields to format, such as --column 2 or, "
                                      "with --header, --column kana");
        for (const column_choice &c : o.columns)
            if (c.number == 0 && !o.header)
                return usage_error("--column " + c.name + " names a field: add --header to read the names "
                                   "from the first record, or give its number");
    }
    if (o.fields.empty())
        return -1;
    std::string why;
    if (!order_fields(o.fields, why))
        return usage_error(why);
    const byte_field &last = o.fields.back();
    if (o.record_length > 0 && last.start + last.length > static_cast<size_t>(o.record_length))
        return usage_error("the field " + field_range(last) + " reaches past the record length " +
                           std::to_string(o.record_length));
    return -1;
}

}  // namespace

bool parse_decimal(std::string_view text, int64_t least, int64_t most, int64_t &value)
{
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < least || v > most)
        return false;
    value = v;
    return true;
}

const std::vector<option_section> &option_table()
{
    static const std::vector<option_section> table = make_table();
    return table;
}

std::string option_row_tag(const option_section &section, size_t first)
{
    std::string tag;
    for (size_t i = first; i < section.options.size() && (i == first || section.options[i].same_row); i++) {
        const option_spec &s = section.options[i];
        tag += (tag.empty() ? "" : ", ") + (s.alias.empty() ? "" : s.alias + ", ") + s.name;
        if (!s.argument.empty())
            tag += (s.value == option_value::optional ? "" : " ") + s.argument;
    }
    return tag;
}

std::string exit_status_sentence()
{
    std::string text;
    for (const exit_status_meaning &m : EXIT_STATUSES)
        text += (text.empty() ? "" : ", ") + std::to_string(m.status) + " " + m.meaning;
    return text + ".";
}

int parse_options(int argc, char **argv, options &o)
{
    // Every option by each of its names.
    std::vector<const option_spec *> specs;
    for (const option_section &section : option_table())
        for (const option_spec &s : section.options)
            specs.push_back(&s);
    auto find = [&](const std::string &name) -> const option_spec * {
        for (const option_spec *s : specs)
            if (s->name == name || (!s->alias.empty() && s->alias == name))
                return s;
        return nullptr;
    };
    bool only_files = false;
    std::set<std::string> given;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (only_files || arg == "-" || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        if (const size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        const option_spec *s = find(arg);
        if (s == nullptr)
            return usage_error("unknown option " + arg);
        if (s->value == option_value::none && has_value)
            return usage_error(arg + " takes no value");
        if (s->value == option_value::optional && has_value && value.empty())
            return usage_error(arg + " takes no value or " + s->takes + ", not ''");
        if (s->value == option_value::required && !has_value) {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a value: " + s->takes);
            value = argv[++i];
        }
        if (s->print != nullptr) {
            s->print();
            return EXIT_DONE;
        }
        if (const std::string why = s->set(value, o); !why.empty())
            return usage_error(why);
        given.insert(s->name);
    }
    // Every option is read: now what each needs, and what goes with what.  Of
    // two faults, the one that the first of these checks finds is named.
    if (const int status = check_variable(o, given); status >= 0)
        return status;
    if (o.fold && !o.utf8)
        return usage_error("--fold works on UTF-8 input: add --utf8");
    if (o.utf8 && o.enc == kana_encoding::ebcdic)
        return usage_error(
            "--utf8 needs --encoding sjis or euc-jp: an EBCDIC result mixes ASCII romaji with "
            "EBCDIC bytes and has no one conversion back to UTF-8");
    for (const option_spec *s : specs) {
        if (given.count(s->name) == 0)
            continue;
        for (const exclusion &x : s->excludes)
            if (given.count(x.option) > 0)
                return usage_error(x.message.empty() ? s->name + " and " + x.option + " exclude each other"
                                                     : x.message);
    }
    if (const int status = check_copybook(o, given); status >= 0)
        return status;
    if (const int status = check_fields(o); status >= 0)
        return status;
    if (o.record_length > o.max_record)
        return usage_error("--record-length " + std::to_string(o.record_length) +
                           " is longer than the longest record read, " + std::to_string(o.max_record) +
                           " (--max-record-length)");
    if (!o.about.empty() && !o.files.empty())
        return usage_error("--about takes a module and no input files");
    if (o.files.empty())
        o.files.push_back("-");
    return -1;
}

std::string field_range(const byte_field &f)
{
    return std::to_string(f.start + 1) + ":" + std::to_string(f.length);
}

std::string module_file(const std::string &path)
{
#if defined(_WIN32)
    return path;
#else
    return path.find('/') == std::string::npos ? "./" + path : path;
#endif
}
