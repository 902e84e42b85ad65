#include "tools/kanafmt/value.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/fold.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/report.h"

// The blanks (20) at the end of `input`.
size_t value_formatter::trailing_blanks(std::string_view input)
{
    if (input.empty() || input.back() != ' ')
        return 0;
    const size_t last = input.find_last_not_of(' ');
    return last == std::string_view::npos ? input.size() : input.size() - last - 1;
}

value_formatter::value_formatter(const value_settings &s, standin::format_function format, converter &conv,
                                 report &rep)
    : s_(s), format_(reinterpret_cast<routine>(format)), conv_(conv), report_(rep)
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

void value_formatter::take_thread()
{
    slot_ = thread_watch_slot != nullptr ? thread_watch_slot : new_watch_slot();
    mark_ = standin::module_call_scope::module_call_mark();
}

int32_t value_formatter::bad_length(const value_place &p, int32_t length, int32_t field)
{
    report_.error(p.file, p.line, std::string(p.prefix) + "the module gave a result length of " + std::to_string(length) +
                                      " for a field of " + std::to_string(field) + "; written unchanged");
    return -1;
}

void value_formatter::reported(const value_place &p, std::string_view input, int32_t width, std::string_view result)
{
    report_.result(p.tally, result, cut_by_width(input, width, result));
}

// True when the value at its full width gives a result other than
// `result`.
bool value_formatter::cut_by_width(std::string_view input, int32_t width, std::string_view result)
{
    if (s_.width.width == 0 || full_width(input) <= width)
        return false;
    const auto full = static_cast<int32_t>(full_width(input));
    if (whole_.size() < static_cast<size_t>(full) + 1)
        whole_.resize(static_cast<size_t>(full) + 1);
    const int32_t length = call(input, full, full, whole_.data());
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
    release_if_large(converted_);
}
