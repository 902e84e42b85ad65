// The lines of --show: a value and its result side by side, in UTF-8, one
// line for each value, whatever bytes they hold: their control characters
// are shown in a visible form (make_controls_visible()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct encoding_form;
struct show_settings;
class converter;

class show_line {
public:
    show_line(const show_settings &s, converter &conv);

    // Appends one line: with fields its record number `line` and a tab
    // first; the value, a tab, the result, a line feed.  Each is decoded
    // unless it is UTF-8 already (`value_utf8`, `result_utf8`).
    void append(std::string &out, uint64_t line, std::string_view value, bool value_utf8, std::string_view result,
                bool result_utf8);

private:
    void append_bytes(std::string_view bytes, bool utf8, bool result, std::string &out);
    void append_ebcdic(std::string_view bytes, bool result, std::string &out);
    static void append_hex(std::string_view bytes, std::string &out);

    const show_settings &s_;
    const encoding_form &enc_;
    converter &conv_;
};
