// kanafmt's command line: the options, their parsing and the usage text.
// Every other part of kanafmt reads them; they read no other part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/encoding_names.h"

constexpr int EXIT_DATA = 1;
constexpr int EXIT_USAGE = 2;
// The longest value formatted: its default width, three bytes for every
// input byte, must be a 32-bit signed count.
constexpr size_t MAX_VALUE = 0x7FFFFFFF / 3;
// The longest record read whole unless --max-record-length says otherwise; a
// longer one is a data error, copied through in pieces.
constexpr int32_t DEFAULT_MAX_RECORD = 16 << 20;
// The largest block a mainframe writes, and the default of --block-size.
constexpr int32_t DEFAULT_BLOCK_SIZE = 32760;

struct named_fields;

// One entry of --column: a 1-based number, or a name from the header.
struct column_choice {
    size_t number = 0;  // 0: by name
    std::string name;
};

// One --field: `length` bytes from byte `start` (0-based) of the record.
struct byte_field {
    size_t start = 0;
    size_t length = 0;
};

// A --field as it is given: START:LENGTH, from 1.
std::string field_range(const byte_field &f);

struct options {
    kana_encoding enc = kana_encoding::sjis;
    bool dbcs = true;
    int32_t width = 0;  // 0: three bytes per input byte
    int32_t record_length = 0;  // 0: lines
    bool fixed = false;
    // Variable records: each led by a record descriptor word (--rdw), in
    // blocks led by a block descriptor word (--bdw); a descriptor's length
    // counts itself, or with --descriptor-length data only what follows it.
    bool rdw = false;
    bool bdw = false;
    bool descriptor_data = false;
    int32_t block_size = DEFAULT_BLOCK_SIZE;  // with --bdw: the longest block written
    bool utf8 = false;
    bool fold = false;
    bool show = false;
    bool report = false;
    char separator = 0;  // ',' for --csv, '\t' for --tsv, 0: not CSV
    bool header = false;
    std::vector<column_choice> columns;
    std::vector<byte_field> fields;  // in record order, none overlapping
    // --copybook FILE: the record's layout, and with it --field names its
    // items (field_names as given; field_labels, once the copybook is read,
    // names each of `fields` in messages and the report).
    std::string copybook;
    std::vector<std::string> field_names;
    std::vector<std::string> field_labels;
    bool layout = false;         // --layout: print the copybook's layout and end
    bool binary_byte_too = false;  // --binary-sizes 1-2-4-8 in place of 2-4-8
    std::string copybook_record;  // --copybook-record NAME; "" the first
    // The items chosen, where a record's own counts place them (a table of
    // variable length); set with the copybook, fields then hold them with
    // every table full.
    std::shared_ptr<const named_fields> named;
    bool report_all = false;  // --report=all: every kind of kana left, not the most frequent only
    int32_t max_record = DEFAULT_MAX_RECORD;
    int32_t threads = 0;  // 0: one per core
    std::string module_path;
    std::string about;
    std::vector<std::string> files;  // "-" for standard input; never empty after parsing
};

// True when the records have fields to format, CSV or fixed.
inline bool has_fields(const options &o)
{
    return o.separator != 0 || !o.fields.empty();
}

// Fills `o` from the command line.  Returns -1 to go on, or the exit status
// when the run ends here (--help, --version, or a usage error, printed).
int parse_options(int argc, char **argv, options &o);

// A module named without a folder is the file in the current folder, as on
// Windows, not one the system loader would search for.
std::string module_file(const std::string &path);
