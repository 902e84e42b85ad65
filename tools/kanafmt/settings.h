// What each part of a run is given: only what it uses, made from the
// options in one place (settings_of()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kanafmt/blocks.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/named_fields.h"
#include "tools/kanafmt/options.h"

// The width a value is formatted at: --width, or when it is 0 its full
// width, WIDTH_PER_BYTE bytes for every input byte (the longest result a
// value can have).
struct width_rule {
    int32_t width = 0;

    static int64_t full(size_t input_length) { return WIDTH_PER_BYTE * static_cast<int64_t>(input_length); }

    // A value is at most MAX_VALUE bytes, so its full width is a 32-bit count.
    int32_t of(size_t input_length) const
    {
        return width > 0 ? width : static_cast<int32_t>(full(input_length));
    }
};

// How a value goes through the module (value_formatter).
struct value_settings {
    const encoding_form *encoding = &encoding_form_sjis;
    bool utf8 = false;  // the values are UTF-8, converted to the encoding and back
    bool fold = false;  // full-width katakana folded to half-width first
    bool report = false;  // each result is counted for --report
    width_rule width;
};

// What --show shows (show_line).
struct show_settings {
    const encoding_form *encoding = &encoding_form_sjis;
    bool dbcs = true;       // double-byte mode: sections shown as the module passes them
    bool numbered = false;  // the records have fields: each line starts with its record number
};

// How variable records are written (record_framer).
struct framing_settings {
    descriptor_form form;
    size_t block_size = 0;
    size_t max_record = 0;  // a record over it is copied, not formatted
    width_rule width;
    const std::vector<byte_field> *fields = nullptr;  // each written width_rule wide
};

// What the report counts and says (report).
struct report_settings {
    const encoding_form *encoding = &encoding_form_sjis;
    bool dbcs = true;
    bool summary = false;  // --report: the summary printed at the end
    bool all = false;      // every kind of kana left listed, not the most frequent only
    bool header = false;   // the header is among the records counted
    bool fold = false;
    bool utf8 = false;
    int64_t max_messages = DEFAULT_MAX_MESSAGES;  // or ALL_MESSAGES
    bool fields = false;              // the records have fields: the counts are of records
    std::vector<std::string> labels;  // of each chosen field, as messages and the report name it
};

// What the values of a record are and how the record is written
// (formatter).
struct record_settings {
    bool show = false;    // --show: a line for each value, no records
    bool framed = false;  // variable records: the framer writes each with its descriptor
    size_t max_record = 0;  // a record over it is copied, not formatted
    char separator = 0;     // CSV or TSV: the chosen columns are the values
    const std::vector<byte_field> *fields = nullptr;  // the fixed fields: none, with no separator, for whole values
    bool named = false;     // the fields have names: messages give their bytes too
    const named_fields *placed = nullptr;  // a copybook's items that each record's counts place
    int32_t record_length = 0;  // fixed-length records
    bool fixed = false;  // --fixed: a whole value padded to the width, no line end after it

    // The values are whole records: no columns, no fields.
    bool whole() const { return separator == 0 && fields->empty(); }

    // The line end written after a record that ends with `own`: none after
    // a variable record, or between fixed-length records written whole
    // (--fixed), so that they read back as such; otherwise a line feed after
    // each result of a fixed-length record.  A line or a CSV record keeps
    // its own, and a last line without one gets none.
    std::string_view end_of(std::string_view own) const
    {
        if (own_end())
            return own;
        return framed || fixed ? std::string_view() : std::string_view("\n");
    }
    bool own_end() const { return !framed && record_length == 0; }
};

// How the inputs are read and cut into records (the pipeline's reader).
struct input_settings {
    const std::vector<std::string> *files = nullptr;  // "-" for standard input
    const encoding_form *encoding = &encoding_form_sjis;
    bool utf8 = false;      // the inputs are UTF-8
    bool framed = false;    // variable records, with descriptors of `form`
    descriptor_form form;
    column_settings columns;  // CSV or TSV: with a separator
    int32_t record_length = 0;  // fixed-length records
    size_t max_record = 0;  // a record over it comes in pieces
};

struct settings {
    input_settings input;
    value_settings value;
    record_settings records;
    show_settings show;
    framing_settings framing;
    report_settings report;
};

settings settings_of(const options &o);

descriptor_form descriptor_form_of(const options &o);
