// One value through the module: converted from UTF-8 (folded first) when
// asked, formatted by $KANA at its width, and the result converted back.
// The data errors and warnings of a value, and its result for --report, go
// to the report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "standin/module_faults.h"
#include "standin/standin_module.h"
#include "tools/kanafmt/call_watch.h"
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

    // True when the bytes of a value are not the module's input as they
    // are: with --utf8, or too long.
    bool converts(std::string_view raw) const { return s_.utf8 || raw.size() > MAX_VALUE; }

    // The bytes of `raw` in the encoding, folded and converted from UTF-8
    // with --utf8, into `input`; false, with the error reported, when they
    // cannot be (too long for the module among them).
    bool converted(const value_place &p, std::string_view raw, std::string_view &input);

    // The width a value of `input` is formatted at: --width, or three bytes
    // for every input byte.
    int32_t width_of(std::string_view input) const { return s_.width.of(input.size()); }

    // The field a result lies in: no result is longer than three bytes for
    // every input byte, so no more than that however wide the width.
    static int32_t field_length(int32_t width, std::string_view input)
    {
        return static_cast<int32_t>(std::min<int64_t>(width, full_width(input)));
    }

    // The widest field the module is handed as it is.
    static constexpr int32_t HANDED_WIDTH = 4096;

    // The field the module is handed: the width, as the host hands it,
    // unless the width is wider than HANDED_WIDTH and than field_length(),
    // where the field is narrowed to field_length() so that a far wider
    // width costs no blanks that no result reaches (the module writes
    // nothing past the field it is given).
    static int32_t handed_length(int32_t width, std::string_view input)
    {
        return width <= HANDED_WIDTH ? width : field_length(width, input);
    }

    // The field of the value formatter's own, of at least `length` bytes
    // and one more: where a result goes that is not written in place.
    uint8_t *own_field(int32_t length)
    {
        if (field_.size() < static_cast<size_t>(length) + 1) [[unlikely]]
            field_.resize(static_cast<size_t>(length) + 1);
        return field_.data();
    }

    // `input` through the module at `width`, its result into `field`
    // (handed_length() bytes and one more: own_field(), or room in the
    // output where the result is written in place): the result's length;
    // or -1, with the error reported, when the module gives a length that
    // cannot be.  Inlined into the formatter's loop, the errors and the
    // report apart, as the records' writer is.
    [[gnu::always_inline]] int32_t run(const value_place &p, std::string_view input, int32_t width, uint8_t *field)
    {
        // The module's calls for this value, the report's too: no wait for
        // ever.  The slot in a register of its own, not reloaded after each
        // store of the watch; its input is p.file, as values_of() said.
        watch_slot *const slot = slot_;
        slot->begin(p.line, run_limit_for(input.size()));
        const int32_t longest = field_length(width, input);
        // The result's length leaves out the blanks (20) at the end of the
        // field, the value's own among them.  Where the width holds the
        // whole value the module copied those to the field right after the
        // result, so they are written as the value had them.
        const bool own_blanks = !input.empty() && input.back() == ' ' && full_width(input) <= width;
        const int32_t length = call(input, width, handed_length(width, input), field);
        const bool sound = length >= 0 && length <= longest;
        if (sound && s_.report) [[unlikely]]
            reported(p, input, width, {reinterpret_cast<const char *>(field), static_cast<size_t>(length)});
        slot->end();
        if (!sound) [[unlikely]]
            return bad_length(p, length, longest);
        if (!own_blanks) [[likely]]
            return length;
        return std::min(longest, length + static_cast<int32_t>(trailing_blanks(input)));
    }

    // The values that follow are of `file`, until the next call: before the
    // values of a chunk's records, so that the watch of each needs only its
    // record.
    void values_of(const std::string &file)
    {
        if (slot_ == nullptr) [[unlikely]]
            take_thread();
        slot_->input.store(&file, std::memory_order_relaxed);
    }

    // The first `length` bytes of own_field().
    std::string_view field(int32_t length) const
    {
        return {reinterpret_cast<const char *>(field_.data()), static_cast<size_t>(length)};
    }

    // Appends the result as written: back to UTF-8 with --utf8.
    void append_result(const value_place &p, std::string_view result, std::string &out);
    // A long result goes to the output without a copy of its own.
    void append_result(const value_place &p, std::string_view result, output &out)
    {
        if (!s_.utf8) {
            out.append(result);
            return;
        }
        converted_.clear();
        append_result(p, result, converted_);
        out.append(converted_);
    }

    // Lets go of the buffers a far longer value than most has left large.
    void release();

private:
    static int64_t full_width(std::string_view input) { return width_rule::full(input.size()); }
    static size_t trailing_blanks(std::string_view input);

    // This thread's watch slot and mark of a module call, taken at the
    // first chunk (values_of()): a value formatter runs on one thread, and
    // so reaches no thread-local variable on a value's path (each access a
    // call on Windows; with them kanafmt.exe took 1.60 times Linux kanafmt's
    // time under Wine, without them 1.20).
    void take_thread();

    int32_t bad_length(const value_place &p, int32_t length, int32_t field);
    void reported(const value_place &p, std::string_view input, int32_t width, std::string_view result);

    int32_t call(std::string_view input, int32_t width, int32_t field_length, uint8_t *field)
    {
        standin::lay_out_call(call_, width, input.data(), static_cast<int32_t>(input.size()), field, field_length);
        // The result length as the host leaves it before the call: its pattern.
        std::memset(call_ + standin::CALL_RESULT_LENGTH, 0xCC, 4);
        // A fault from here on is the module's.  No call of the module is
        // around this one, so the mark is clear before it and after.
        *mark_ = true;
        format_(call_);
        *mark_ = false;
        int32_t length;
        std::memcpy(&length, call_ + standin::CALL_RESULT_LENGTH, 4);
        return length;
    }
    bool cut_by_width(std::string_view input, int32_t width, std::string_view result);

    // The format_call the module is handed, laid out as the host lays it
    // out; each call writes only the fields the routine reads.  The first
    // member: GCC 12 at -O2 (the tsan build) took the stores into it, once
    // inlined into the formatter's loop, for stores past the member before
    // it (-Wstringop-overflow).
    alignas(8) uint8_t call_[standin::CALL_SIZE + 8];
    const value_settings &s_;
    // The module's routine, which throws nothing (it is C): no call of it
    // needs a way out for an exception, and the watch and the mark of a
    // call stay in registers (712.5 to 708.5 instructions a record).
    using routine = int32_t (*)(void *format_call) noexcept;
    routine format_;
    watch_slot *slot_ = nullptr;
    bool *mark_ = nullptr;
    converter &conv_;
    report &report_;
    std::vector<uint8_t> field_;
    std::vector<uint8_t> whole_;
    std::string folded_;
    std::string encoded_;
    std::string converted_;  // a result back in UTF-8
};
