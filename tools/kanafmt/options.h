// kanafmt's command line: the options, their parsing and the usage text.
// Every other part of kanafmt reads them; they read no other part.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/encoding_names.h"
#include "tools/kanafmt/exit_status.h"

// Three bytes for every input byte: the longest result a value can have,
// and the width when --width is not given.
constexpr int32_t WIDTH_PER_BYTE = 3;
// The longest value formatted: its default width must be a 32-bit signed
// count.
constexpr size_t MAX_VALUE = 0x7FFFFFFF / WIDTH_PER_BYTE;
// The longest record read whole unless --max-record-length says otherwise; a
// longer one is a data error, copied through in pieces.
constexpr int32_t DEFAULT_MAX_RECORD = 16 << 20;
// The largest block a mainframe writes, and the default of --block-size.
constexpr int32_t DEFAULT_BLOCK_SIZE = 32760;
// Without --threads: one thread per core, at most this many.
constexpr int32_t DEFAULT_MAX_THREADS = 16;
// The limit a run gives each call of $KANA, far above the time of the
// longest value (docs/kanafmt.md gives the figures); and that of a call of
// --about's known-answer check, whose longest value takes microseconds.
constexpr std::chrono::seconds RUN_CALL_LIMIT{10};
constexpr std::chrono::seconds KNOWN_ANSWER_LIMIT{2};
// The data errors reported one by one unless --messages says otherwise; the
// rest are counted.
constexpr int64_t DEFAULT_MAX_MESSAGES = 20;
// --messages all: every data error is reported.
constexpr int64_t ALL_MESSAGES = -1;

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

// A decimal number from `least` to `most`, nothing else (no sign, no
// blanks), of ten digits at most: the one reader of numbers, an option's
// and a copybook's (no option takes more than 2147483647).
bool parse_decimal(std::string_view text, int64_t least, int64_t most, int64_t &value);

struct options {
    kana_encoding enc = kana_encoding::sjis;
    bool dbcs = true;
    int32_t width = 0;  // 0: WIDTH_PER_BYTE bytes per input byte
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
    // --copybook FILE: the record's layout; with it --field names its items.
    // Each --field as given is in field_names until every option is read,
    // and then in `fields` (START:LENGTH) or still there (names, with
    // --copybook).  Once the copybook is read, `fields` holds the items
    // chosen, field_labels their names for messages and the report, and
    // `named` the copybook where each record's counts place them.
    std::string copybook;
    std::vector<std::string> field_names;
    std::vector<std::string> field_labels;
    std::shared_ptr<const named_fields> named;
    bool layout = false;           // --layout: print the copybook's layout and end
    bool binary_byte_too = false;  // --binary-sizes 1-2-4-8 in place of 2-4-8
    std::string copybook_record;   // --copybook-record NAME; "" the first
    bool report_all = false;  // --report=all: every kind of kana left, not the most frequent only
    int32_t max_record = DEFAULT_MAX_RECORD;
    int32_t threads = 0;  // 0: one per core, at most DEFAULT_MAX_THREADS
    int64_t max_messages = DEFAULT_MAX_MESSAGES;  // the data errors reported one by one, or ALL_MESSAGES
    std::string module_path;
    std::string about;
    std::vector<std::string> files;  // "-" for standard input; never empty after parsing
};

// True when the records have fields to format, CSV or fixed.
inline bool has_fields(const options &o)
{
    return o.separator != 0 || !o.fields.empty();
}

// Fills `o` from the command line, as option_table() says.  Returns -1 to
// go on, or the exit status when the run ends here (--help, --version, or a
// usage error, printed).
int parse_options(int argc, char **argv, options &o);

// Whether an option takes a value: none, one only after '=' (--report=all),
// or one after '=' or as the next argument.
enum class option_value { none, optional, required };

// An option that may not come with the one whose entry holds this, and the
// usage error that says why ("" for "A and B exclude each other").
struct exclusion {
    std::string option{};
    std::string message{};
};

// One option of the command line: what --help, the man page and the guide
// say of it, and how its value is read.
struct option_spec {
    std::string name{};      // "--width"
    std::string alias{};     // a short name that does the same ("-h"), or ""
    std::string argument{};  // its value as --help shows it: "N", "on|off", "[=all]"; "" for none
    option_value value = option_value::none;
    std::string help{};      // --help's words; "" for none
    std::string more{};      // what the man page says after them, sentence by sentence ("" for nothing)
    std::string takes{};     // what its value may be, as messages say it: "a number from 1 to 256"
    // Takes the value ("" when the option has none) into `o`; returns why it
    // is refused, or "".
    std::function<std::string(const std::string &value, options &o)> set{};
    // Prints, and the run ends with EXIT_DONE (--help, --version); or null.
    void (*print)() = nullptr;
    std::vector<exclusion> excludes{};  // checked in this order, after every option is read
    bool same_row = false;  // --help lists it in the row before, as "--csv, --tsv"
};

// A group of options in --help, the man page's OPTIONS and the guide.
struct option_section {
    std::string name{};       // "Input"
    std::string help_note{};  // after the name in --help, in parentheses, or ""
    std::string man_note{};   // the man page's sentence under its heading, or ""
    std::vector<option_spec> options{};
};

// The encodings in the order --help and the documents list them.
inline constexpr kana_encoding LISTED_ENCODINGS[] = {kana_encoding::sjis, kana_encoding::euc_jp,
                                                     kana_encoding::ebcdic};

// Every option, in the order --help lists them.
const std::vector<option_section> &option_table();

// The tag of the row of --help (and of the guide's table) that begins with
// option `first` of `section`, and takes in those after it with same_row:
// "--csv, --tsv".
std::string option_row_tag(const option_section &section, size_t first);

// "0 done, 1 a data error ..., 2 a usage error": the exit statuses in words.
std::string exit_status_sentence();

// A module named without a folder is the file in the current folder, as on
// Windows, not one the system loader would search for.
std::string module_file(const std::string &path);
