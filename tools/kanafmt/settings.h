// What each part of a run is given: only what it uses, made from the
// options in one place (settings_of()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kanafmt/blocks.h"
#include "tools/kanafmt/encoding_form.h"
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

struct settings {
    value_settings value;
    show_settings show;
    framing_settings framing;
    report_settings report;
};

settings settings_of(const options &o);

descriptor_form descriptor_form_of(const options &o);
