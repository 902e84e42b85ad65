#include "tools/kanafmt/value.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "standin/module_faults.h"
#include "support/fold.h"
#include "tools/kanafmt/call_watch.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/report.h"

namespace {

// The longest result a value can have.
// The widest field the module is handed as it is.
constexpr int32_t HANDED_WIDTH = 4096;

int64_t full_width(std::string_view input)
{
    return WIDTH_PER_BYTE * static_cast<int64_t>(input.size());
}

// The blanks (20) at the end of `input`.
size_t trailing_blanks(std::string_view input)
{
    if (input.empty() || input.back() != ' ')
        return 0;
    const size_t last = input.find_last_not_of(' ');
    return last == std::string_view::npos ? input.size() : input.size() - last - 1;
}

}  // namespace

value_formatter::value_formatter(const value_settings &s, standin::format_function format, converter &conv,
                                 report &rep)
    : s_(s), format_(format), conv_(conv), report_(rep)
{
    std::memset(call_, 0xCC, sizeof call_);
}

bool value_formatter::converted(const value_place &p, std::string_view raw, std::string_view &input)
{
    input = raw;
    // Only a value that is UTF-8 holds katakana: bytes of another encoding
    // may hold the bytes of one (Shift-JIS 上が, 8F E3 82 AA, holds E3 82 AA).
    if (s_.utf8 && !s_.fold && holds_foldable_katakana(raw) && valid_utf8_prefix(raw) == raw.size())
        report_.warning(p.file, p.line, warning_kind::fullwidth_katakana,
                        std::string(p.prefix) + "full-width katakana are left as they are; --fold converts them");
    if (s_.utf8) {
        std::string_view text = raw;
        if (s_.fold) {
            folded_.clear();
            fold_to_halfwidth_append(raw, folded_);
            text = folded_;
        }
        utf8_fault fault;
        if (!conv_.from_utf8(text, encoded_, fault)) {
            std::string what;
            if (fault.invalid) {
                what = "not valid UTF-8 at byte " + std::to_string(fault.offset + 1);
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
                std::string ch;
                append_utf8(ch, fault.character);
                what = std::string(code) + " (" + ch + ") has no " + s_.encoding->name() + " form";
            }
            report_.error(p.file, p.line, std::string(p.prefix) + what + "; the value is written unchanged");
            return false;
        }
        input = encoded_;
    }
    if (input.size() > MAX_VALUE) {
        report_.error(p.file, p.line, std::string(p.prefix) + "the value is longer than " + std::to_string(MAX_VALUE) +
                                          " bytes; written unchanged");
        return false;
    }
    return true;
}

int32_t value_formatter::field_length(int32_t width, std::string_view input)
{
    return static_cast<int32_t>(std::min<int64_t>(width, full_width(input)));
}

int32_t value_formatter::handed_length(int32_t width, std::string_view input)
{
    return width <= HANDED_WIDTH ? width : field_length(width, input);
}

int32_t value_formatter::run(const value_place &p, std::string_view input, int32_t width)
{
    const watched_call watched(&p.file, p.line, run_limit_for(input.size()));  // the module's calls for this value: no wait for ever
    const int32_t field = field_length(width, input);
    const int32_t length = call(input, width, handed_length(width, input), field_);
    if (length < 0 || length > field) {
        report_.error(p.file, p.line, std::string(p.prefix) + "the module gave a result length of " + std::to_string(length) +
                                          " for a field of " + std::to_string(field) + "; written unchanged");
        return -1;
    }
    if (s_.report) {
        const std::string_view trimmed = this->field(length);
        report_.result(p.tally, trimmed, cut_by_width(input, width, trimmed));
    }
    // The result's length leaves out the blanks (20) at the end of the
    // field, the value's own among them.  Where the width holds the whole
    // value the module copied those to the field right after the result,
    // so they are written as the value had them.
    if (full_width(input) > width)
        return length;
    return std::min(field, length + static_cast<int32_t>(trailing_blanks(input)));
}

int32_t value_formatter::call(std::string_view input, int32_t width, int32_t field_length,
                              std::vector<uint8_t> &field)
{
    if (field.size() < static_cast<size_t>(field_length) + 1)
        field.resize(static_cast<size_t>(field_length) + 1);
    standin::lay_out_call(call_, width, input.data(), static_cast<int32_t>(input.size()), field.data(), field_length);
    // The result length as the host leaves it before the call: its pattern.
    std::memset(call_ + standin::CALL_RESULT_LENGTH, 0xCC, 4);
    const standin::module_call_scope calling;  // a fault from here on is the module's
    format_(call_);
    int32_t length;
    std::memcpy(&length, call_ + standin::CALL_RESULT_LENGTH, 4);
    return length;
}

// True when the value at its full width gives a result other than
// `result`.
bool value_formatter::cut_by_width(std::string_view input, int32_t width, std::string_view result)
{
    if (s_.width.width == 0 || full_width(input) <= width)
        return false;
    const auto full = static_cast<int32_t>(full_width(input));
    const int32_t length = call(input, full, full, whole_);
    return length != static_cast<int32_t>(result.size()) ||
           std::memcmp(whole_.data(), result.data(), result.size()) != 0;
}

void value_formatter::append_result(const value_place &p, std::string_view result, std::string &out)
{
    if (!s_.utf8) {
        out.append(result);
        return;
    }
    if (const size_t bad = conv_.to_utf8(result, out); bad > 0)
        report_.error(p.file, p.line, std::string(p.prefix) + "the result holds " + std::to_string(bad) +
                                          " byte(s) that are not " + s_.encoding->name() +
                                          "; written as U+FFFD");
}


void value_formatter::release()
{
    release_if_large(field_);
    release_if_large(whole_);
    release_if_large(folded_);
    release_if_large(encoded_);
}
