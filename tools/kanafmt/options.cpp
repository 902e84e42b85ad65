#include "tools/kanafmt/options.h"

#include <algorithm>
#include <cstdio>

#ifndef DRELMOX_VERSION
#define DRELMOX_VERSION "unknown"
#endif

namespace {

constexpr int32_t MAX_THREADS = 256;
// A block holds its descriptor and at least one record descriptor; the
// packer holds one block at a time, so memory stays bounded.
constexpr int32_t MIN_BLOCK_SIZE = 8;
constexpr int32_t MAX_BLOCK_SIZE = 16 << 20;

const char USAGE[] =
    "Usage: kanafmt [OPTION]... [FILE]...\n"
    "Format each value of the FILEs (standard input when none, or -) with the\n"
    "$KANA routine of the drelmox module, as the host does, and write one\n"
    "result per value.\n"
    "\n"
    "Input:\n"
    "  --record-length N   fixed-length records of N bytes (default: lines, LF or\n"
    "                      CRLF)\n"
    "  --rdw               variable records, each led by a record descriptor word\n"
    "                      (record format V); each written with a new one\n"
    "  --bdw               the records sit in blocks, each led by a block\n"
    "                      descriptor word (format VB; implies --rdw)\n"
    "  --descriptor-length whole|data\n"
    "                      a descriptor's length counts the descriptor (whole, the\n"
    "                      mainframe's rule, default) or only what follows it\n"
    "  --block-size N      with --bdw: blocks written of at most N bytes (default\n"
    "                      32760)\n"
    "  --max-record-length N\n"
    "                      a longer record is a data error and copied unchanged\n"
    "                      (default 16777216, 16 MiB)\n"
    "  --encoding E        sjis (default), euc-jp or ebcdic (other names below)\n"
    "  --dbcs on|off       double-byte mode (default on)\n"
    "  --utf8              the input is UTF-8, converted to the encoding and back\n"
    "  --fold              with --utf8: fold full-width katakana to half-width first\n"
    "Fields (only these are formatted, every other byte is copied):\n"
    "  --csv, --tsv        comma- or tab-separated records (RFC 4180 quoting)\n"
    "  --column LIST       with --csv/--tsv: the fields to format, by number from 1\n"
    "                      or, with --header, by name (comma-separated: 2,kana)\n"
    "  --header            with --csv/--tsv: the first record names the fields and\n"
    "                      is copied unchanged\n"
    "  --field START:LEN   LEN bytes from byte START (from 1) of each record (line),\n"
    "                      written as a field of --width bytes (default 3 x LEN),\n"
    "                      padded with the record's blank; repeatable\n"
    "Records described by a COBOL copybook:\n"
    "  --copybook FILE     the layout of each record; records are fixed, of the\n"
    "                      copybook's length, unless --rdw or --bdw\n"
    "  --field NAME        with --copybook: an item as COBOL names it (CUST-NAME,\n"
    "                      PHONE(2), ITEM(2,1), NAME OF GROUP, a group, a table, the\n"
    "                      record); only PIC X and PIC A items; repeatable\n"
    "  --layout            with --copybook: print each item's level, name, start,\n"
    "                      length and what it is, and the record's length\n"
    "  --binary-sizes 2-4-8|1-2-4-8\n"
    "                      with --copybook: the bytes of a binary item by its digits\n"
    "                      (default 2-4-8, the mainframe's; 1-2-4-8 gives 1-2 digits\n"
    "                      one byte)\n"
    "  --copybook-record NAME\n"
    "                      with --copybook: the record (01 level) to read (default:\n"
    "                      the first)\n"
    "Output:\n"
    "  --width N           the format width (default: three bytes per input byte)\n"
    "  --fixed             write the whole field, width bytes blank-padded; with\n"
    "                      --record-length, records with no line end between them\n"
    "  --show              one line per value: the value, a tab, the result (UTF-8);\n"
    "                      control characters shown as \\t, \\n or \\xNN\n"
    "  --report[=all]      a data-quality summary on standard error at the end;\n"
    "                      =all lists every kind of kana left, not only the ten\n"
    "                      most frequent\n"
    "Speed:\n"
    "  --threads N         format on N threads (default: one per core, at most 16)\n"
    "Module:\n"
    "  --module PATH       the module to load (default: the one beside kanafmt)\n"
    "  --about MODULE      print what MODULE says about itself and check its records\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 a data error (reported with its file and line) or an\n"
    "output that cannot be written, 2 a usage error.\n";

// A decimal count from 1, nothing else; 0 when it is not one (or too large
// to be a byte offset of a record).
size_t count_of(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return 0;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v <= 0x7FFFFFFF ? static_cast<size_t>(v) : 0;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --column LIST: comma-separated numbers and names.  False, with the
// reason, when the list is empty or holds an empty entry or the number 0.
bool parse_columns(std::string_view list, std::vector<column_choice> &columns, std::string &why)
{
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string_view item = list.substr(from, comma == std::string_view::npos ? comma : comma - from);
        column_choice c;
        if (all_digits(item)) {
            c.number = count_of(item);
            if (c.number == 0) {
                why = "--column numbers count from 1, not '" + std::string(item) + "'";
                return false;
            }
        } else if (!item.empty()) {
            c.name = item;
        } else {
            why = "--column needs a comma-separated list of column numbers or names, such as 2,kana";
            return false;
        }
        columns.push_back(std::move(c));
        if (comma == std::string_view::npos)
            return true;
        from = comma + 1;
    }
}

// --field START:LENGTH, both from 1.  False, with the reason, otherwise.
bool parse_field(std::string_view text, byte_field &field, std::string &why)
{
    const size_t colon = text.find(':');
    const size_t start = colon == std::string_view::npos ? 0 : count_of(text.substr(0, colon));
    const size_t length = colon == std::string_view::npos ? 0 : count_of(text.substr(colon + 1));
    if (start == 0 || length == 0) {
        why = "--field needs START:LENGTH, a byte offset from 1 and a length, not '" + std::string(text) + "'";
        return false;
    }
    field = {start - 1, length};
    return true;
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

const kana_encoding ENCODINGS[] = {kana_encoding::sjis, kana_encoding::euc_jp, kana_encoding::ebcdic};

void print_usage()
{
    std::fputs(USAGE, stdout);
    std::fputs("\nEncoding names (any case):\n", stdout);
    for (kana_encoding e : ENCODINGS)
        std::printf("  %-10s %s\n", encoding_name(e), encoding_option_names(e).c_str());
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "kanafmt: %s\nTry 'kanafmt --help'.\n", message.c_str());
    return EXIT_USAGE;
}

// A decimal count from 1 to `max`, nothing else.
bool parse_count(const std::string &text, int64_t max, int32_t &value)
{
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > max)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// --field as START:LENGTH without --copybook, as a name with it; the
// combinations of the copybook's options.  -1 when they go together.
int check_copybook(options &o, bool binary_sizes_given)
{
    if (o.copybook.empty()) {
        if (o.layout)
            return usage_error("--layout prints the layout of a copybook: add --copybook FILE");
        if (binary_sizes_given)
            return usage_error("--binary-sizes sizes the binary items of a copybook: add --copybook FILE");
        if (!o.copybook_record.empty())
            return usage_error("--copybook-record chooses a record of a copybook: add --copybook FILE");
        for (const std::string &text : o.field_names) {
            byte_field field;
            std::string why;
            if (!parse_field(text, field, why))
                return usage_error(text.find(':') == std::string::npos && !all_digits(text)
                                       ? "--field " + text + " names an item: add --copybook FILE, or give "
                                         "START:LENGTH"
                                       : why);
            o.fields.push_back(field);
        }
        o.field_names.clear();
        return -1;
    }
    for (const std::string &text : o.field_names) {
        byte_field field;
        std::string why;
        if (parse_field(text, field, why))
            return usage_error("--field " + text + " is a byte range, and with --copybook --field names items: "
                               "START:LENGTH and names are not mixed in one run");
    }
    if (o.field_names.empty() && !o.layout)
        return usage_error("--copybook needs --field NAME, the items to format (or --layout to see them)");
    if (o.separator != 0 || !o.columns.empty() || o.header)
        return usage_error(std::string(o.separator == '\t' ? "--tsv" : o.separator == ',' ? "--csv" : o.header ? "--header" : "--column") +
                           " does not go with --copybook: a copybook's record has its items at byte offsets, "
                           "not separated columns");
    if (o.utf8 || o.fold)
        return usage_error(std::string(o.utf8 ? "--utf8" : "--fold") +
                           " does not go with --copybook: the copybook's offsets are bytes of the record as it is");
    return -1;
}

// The combinations with variable records; -1 when they go together.
int check_variable(const options &o, bool block_size_given, bool descriptor_length_given)
{
    if (!o.rdw) {
        if (block_size_given)
            return usage_error("--block-size packs variable records into blocks: add --bdw");
        if (descriptor_length_given)
            return usage_error("--descriptor-length reads the descriptors of variable records: add --rdw or "
                               "--bdw");
        return -1;
    }
    const std::string name = o.bdw ? "--bdw" : "--rdw";
    if (o.separator != 0)
        return usage_error(std::string(o.separator == ',' ? "--csv" : "--tsv") + " does not go with " + name +
                           ": a variable record is found by its descriptor, not by separators and line "
                           "ends; use --field START:LENGTH for its fields");
    if (o.record_length > 0)
        return usage_error("--record-length does not go with " + name +
                           ": each record's length is in its descriptor");
    if (o.fixed)
        return usage_error("--fixed does not go with " + name +
                           ": each record is written with a descriptor of its own new length");
    if (o.utf8)
        return usage_error("--utf8 does not go with " + name +
                           ": a descriptor counts the bytes of the record as it is");
    if (block_size_given && !o.bdw)
        return usage_error("--block-size packs variable records into blocks: use --bdw in place of --rdw");
    return -1;
}

// The combinations of the field options; -1 when they go together.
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
        if (!o.fields.empty())
            return usage_error("--field takes byte offsets of fixed layouts, --column the fields of " + name +
                               ": use one of them");
        if (o.record_length > 0)
            return usage_error("--record-length does not go with " + name +
                               ": its records are found by the CSV rules");
        if (o.fixed)
            return usage_error("--fixed does not go with " + name + ": a field of it has no fixed width");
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
    if (o.utf8 || o.fold)
        return usage_error(std::string(o.utf8 ? "--utf8" : "--fold") +
                           " does not go with --field: its offsets are bytes of the record as it is");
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

int parse_options(int argc, char **argv, options &o)
{
    bool only_files = false;
    bool block_size_given = false;
    bool descriptor_length_given = false;
    bool binary_sizes_given = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (only_files || arg == "-" || arg.rfind("--", 0) != 0) {
            if (!only_files && arg.size() > 1 && arg[0] == '-' && arg != "-")
                return usage_error("unknown option " + arg);
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        auto take = [&](std::string &out) {
            if (has_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        auto flag = [&](bool &out) {
            if (has_value)
                return false;
            out = true;
            return true;
        };
        std::string v;
        std::string why;
        if (arg == "--help") {
            print_usage();
            return 0;
        } else if (arg == "--version") {
            std::printf("kanafmt %s\n", DRELMOX_VERSION);
            return 0;
        } else if (arg == "--encoding") {
            if (!take(v))
                return usage_error("--encoding needs a value: sjis, euc-jp or ebcdic");
            if (!encoding_of_option(v, &o.enc))
                return usage_error("unknown encoding '" + v + "': use sjis, euc-jp or ebcdic (--help lists "
                                   "their other names)");
        } else if (arg == "--dbcs") {
            if (!take(v) || (v != "on" && v != "off"))
                return usage_error("--dbcs takes on or off");
            o.dbcs = v == "on";
        } else if (arg == "--width") {
            if (!take(v) || !parse_count(v, 0x7FFFFFFF, o.width))
                return usage_error("--width needs a number from 1 to 2147483647, not '" + v + "'");
        } else if (arg == "--record-length") {
            if (!take(v) || !parse_count(v, static_cast<int64_t>(MAX_VALUE), o.record_length))
                return usage_error("--record-length needs a number from 1 to " +
                                   std::to_string(MAX_VALUE) + ", not '" + v + "'");
        } else if (arg == "--rdw" || arg == "--bdw") {
            if (!flag(o.rdw))
                return usage_error(arg + " takes no value");
            o.bdw |= arg == "--bdw";
        } else if (arg == "--descriptor-length") {
            if (!take(v) || (v != "whole" && v != "data"))
                return usage_error("--descriptor-length takes whole (the length counts the descriptor) or data "
                                   "(only what follows it)");
            o.descriptor_data = v == "data";
            descriptor_length_given = true;
        } else if (arg == "--block-size") {
            if (!take(v) || !parse_count(v, MAX_BLOCK_SIZE, o.block_size) || o.block_size < MIN_BLOCK_SIZE)
                return usage_error("--block-size needs a number from " + std::to_string(MIN_BLOCK_SIZE) + " to " +
                                   std::to_string(MAX_BLOCK_SIZE) + ", not '" + v + "'");
            block_size_given = true;
        } else if (arg == "--max-record-length") {
            if (!take(v) || !parse_count(v, static_cast<int64_t>(MAX_VALUE), o.max_record))
                return usage_error("--max-record-length needs a number from 1 to " +
                                   std::to_string(MAX_VALUE) + ", not '" + v + "'");
        } else if (arg == "--threads") {
            if (!take(v) || !parse_count(v, MAX_THREADS, o.threads))
                return usage_error("--threads needs a number from 1 to " + std::to_string(MAX_THREADS) +
                                   ", not '" + v + "'");
        } else if (arg == "--module") {
            if (!take(o.module_path) || o.module_path.empty())
                return usage_error("--module needs a path");
        } else if (arg == "--about") {
            if (!take(o.about) || o.about.empty())
                return usage_error("--about needs the path of a module");
        } else if (arg == "--column") {
            if (!take(v) || !parse_columns(v, o.columns, why))
                return usage_error(why.empty() ? "--column needs a list of column numbers or names" : why);
        } else if (arg == "--field") {
            if (!take(v) || v.empty())
                return usage_error("--field needs START:LENGTH, or with --copybook an item's name");
            o.field_names.push_back(v);
        } else if (arg == "--copybook") {
            if (!take(o.copybook) || o.copybook.empty())
                return usage_error("--copybook needs the path of a COBOL copybook");
        } else if (arg == "--copybook-record") {
            if (!take(o.copybook_record) || o.copybook_record.empty())
                return usage_error("--copybook-record needs the name of a record (01 level) of the copybook");
        } else if (arg == "--binary-sizes") {
            if (!take(v) || (v != "2-4-8" && v != "1-2-4-8"))
                return usage_error("--binary-sizes takes 2-4-8 (the mainframe's) or 1-2-4-8");
            o.binary_byte_too = v == "1-2-4-8";
            binary_sizes_given = true;
        } else if (arg == "--layout") {
            if (!flag(o.layout)) return usage_error("--layout takes no value");
        } else if (arg == "--csv" || arg == "--tsv") {
            bool on = false;
            if (!flag(on))
                return usage_error(arg + " takes no value");
            const char separator = arg == "--csv" ? ',' : '\t';
            if (o.separator != 0 && o.separator != separator)
                return usage_error("--csv and --tsv exclude each other");
            o.separator = separator;
        } else if (arg == "--header") {
            if (!flag(o.header)) return usage_error("--header takes no value");
        } else if (arg == "--fixed") {
            if (!flag(o.fixed)) return usage_error("--fixed takes no value");
        } else if (arg == "--utf8") {
            if (!flag(o.utf8)) return usage_error("--utf8 takes no value");
        } else if (arg == "--fold") {
            if (!flag(o.fold)) return usage_error("--fold takes no value");
        } else if (arg == "--show") {
            if (!flag(o.show)) return usage_error("--show takes no value");
        } else if (arg == "--report") {
            if (has_value && value != "all")
                return usage_error("--report takes no value or =all, not '" + value + "'");
            o.report = true;
            o.report_all = has_value;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (const int status = check_copybook(o, binary_sizes_given); status >= 0)
        return status;
    if (const int status = check_variable(o, block_size_given, descriptor_length_given); status >= 0)
        return status;
    if (o.fold && !o.utf8)
        return usage_error("--fold works on UTF-8 input: add --utf8");
    if (o.utf8 && o.enc == kana_encoding::ebcdic)
        return usage_error(
            "--utf8 needs --encoding sjis or euc-jp: an EBCDIC result mixes ASCII romaji with "
            "EBCDIC bytes and has no one conversion back to UTF-8");
    if (o.show && o.fixed)
        return usage_error("--show and --fixed exclude each other");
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
