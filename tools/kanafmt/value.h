// One value through the module: converted from UTF-8 (folded first) when
// asked, formatted by $KANA at its width, and the result converted back.
// The data errors and warnings of a value, and its result for --report, go
// to the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin_module.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/settings.h"

class converter;
class report;

// A value far longer than most leaves its buffers at its size; they go
// after it, so that memory follows the value at hand, not the longest seen.
constexpr size_t KEPT_BUFFER = 4 << 20;

template <class buffer>
void release_if_large(buffer &b)
{
    if (b.capacity() > KEPT_BUFFER)
        buffer().swap(b);
}

// Where a value is, in messages and in the report.
struct value_place {
    const std::string &file;
    uint64_t line;
    std::string_view prefix;  // "column 2: " in messages, empty for a whole value
    size_t tally;        // the chosen field the report counts it under
};

class value_formatter {
public:
    value_formatter(const value_settings &s, standin::format_function format, converter &conv, report &rep);

    // The bytes of `raw` in the encoding, folded and converted from UTF-8
    // with --utf8, into `input`; false, with the error reported, when they
    // cannot be.
    bool to_encoding(const value_place &p, std::string_view raw, std::string_view &input)
    {
        if (!s_.utf8 && raw.size() <= MAX_VALUE) {
            input = raw;
            return true;
        }
        return converted(p, raw, input);
    }

    // The width a value of `input` is formatted at: --width, or three bytes
    // for every input byte.
    int32_t width_of(std::string_view input) const { return s_.width.of(input.size()); }

    // The field a result lies in: no result is longer than three bytes for
    // every input byte, so no more than that however wide the width.
    static int32_t field_length(int32_t width, std::string_view input);

    // The field the module is handed: the width, as the host hands it,
    // unless the width is wider than HANDED_WIDTH and than field_length(),
    // where the field is narrowed to field_length() so that a far wider
    // width costs no blanks that no result reaches (the module writes
    // nothing past the field it is given).
    static int32_t handed_length(int32_t width, std::string_view input);

    // `input` through the module at `width`: the result's length, its bytes
    // in field(); or -1, with the error reported, when the module gives a
    // length that cannot be.
    int32_t run(const value_place &p, std::string_view input, int32_t width);

    // The first `length` bytes of the field of the last run().
    std::string_view field(int32_t length) const
    {
        return {reinterpret_cast<const char *>(field_.data()), static_cast<size_t>(length)};
    }

    // Appends the result as written: back to UTF-8 with --utf8.
    void append_result(const value_place &p, std::string_view result, std::string &out);
    // A long result goes to the output without a copy of its own.
    void append_result(const value_place &p, std::string_view result, output &out)
    {
        if (s_.utf8)
            append_result(p, result, out.bytes());
        else
            out.append(result);
    }

    // Lets go of the buffers a far longer value than most has left large.
    void release();

private:
    bool converted(const value_place &p, std::string_view raw, std::string_view &input);
    int32_t call(std::string_view input, int32_t width, int32_t field_length, std::vector<uint8_t> &field);
    bool cut_by_width(std::string_view input, int32_t width, std::string_view result);

    const value_settings &s_;
    standin::format_function format_;
    // The format_call the module is handed, laid out as the host lays it
    // out; each call writes only the fields the routine reads.
    alignas(8) uint8_t call_[standin::CALL_SIZE + 8];
    converter &conv_;
    report &report_;
    std::vector<uint8_t> field_;
    std::vector<uint8_t> whole_;
    std::string folded_;
    std::string encoded_;
};
