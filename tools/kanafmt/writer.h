// Where the formatter's work goes: the records written (record_writer), or
// with --show one line for each value and nothing else (show_writer).  The
// formatter walks every record the same way for both and tells the writer
// what it found; the writer alone decides what is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/show.h"
#include "tools/kanafmt/value.h"

// A value and its result: `result` in the encoding, as the module gave it;
// `input` the value as the module was given it, `data` as it came (a CSV
// field unquoted).  Written in its place quoted again (a quoted CSV field),
// and padded with `pad` blanks to its width (--fixed, a fixed field).
struct formatted_value {
    std::string_view input;
    std::string_view data;
    std::string_view result;
    bool quoted = false;
    uint64_t pad = 0;
    char blank = ' ';
};

class value_writer {
public:
    virtual ~value_writer() = default;

    // Bytes of a record as they came: around its values, its end, a record
    // not formatted, the pieces of one over the limit.
    virtual void copy(std::string_view bytes) = 0;

    // A value written unchanged: `raw` its bytes in the record, `data` its
    // value (a CSV field unquoted).
    virtual void unchanged(const value_place &p, std::string_view raw, std::string_view data) = 0;

    // A value's result.
    virtual void result(const value_place &p, const formatted_value &v) = 0;

    // A record over --max-record-length (`limit`), at its first piece.
    virtual void over_limit(uint64_t line, int32_t limit) = 0;

    // A variable record with its descriptor, or (`unframed`) bytes that are
    // no record.
    virtual void framed(std::string_view bytes, bool unframed) = 0;
};

// The records, into `out`; results converted back to UTF-8 with --utf8.
class record_writer final : public value_writer {
public:
    record_writer(output &out, value_formatter &value) : out_(out), value_(value) {}

    // Inline, and called directly where the writer is known to be this one
    // (formatter::copy and formatter::result).
    void copy(std::string_view bytes) override { out_.append(bytes); }
    void unchanged(const value_place &p, std::string_view raw, std::string_view data) override;
    void result(const value_place &p, const formatted_value &v) override
    {
        if (v.quoted || v.pad > 0) [[unlikely]]
            quoted_or_padded(p, v);
        else
            value_.append_result(p, v.result, out_);
    }
    void over_limit(uint64_t, int32_t) override {}
    void framed(std::string_view bytes, bool unframed) override;

    // A result written in place, with no copy: the module is handed room
    // for a field of `length` bytes at the end of the output, and placed()
    // keeps the result, its first bytes.  The room holds a line end after
    // the field too, which placed_end() writes with no check of its own.
    uint8_t *room_for(int32_t length)
    {
        return reinterpret_cast<uint8_t *>(out_.bytes().room(static_cast<size_t>(length) + 1 + LONGEST_END));
    }
    void placed(int32_t length) { out_.bytes().commit(static_cast<size_t>(length)); }
    void placed_end(std::string_view end) { out_.bytes().append_in_room(end.data(), end.size()); }

private:
    void quoted_or_padded(const value_place &p, const formatted_value &v);

    output &out_;
    value_formatter &value_;
    std::string quoted_;
    std::string requoted_;
};

// The lines of --show, into `out`: each value beside its result, in UTF-8.
class show_writer final : public value_writer {
public:
    show_writer(output &out, value_formatter &value, show_line &show, bool utf8)
        : out_(out), value_(value), show_(show), utf8_(utf8)
    {
    }

    void copy(std::string_view) override {}
    void unchanged(const value_place &p, std::string_view raw, std::string_view data) override;
    void result(const value_place &p, const formatted_value &v) override;
    void over_limit(uint64_t line, int32_t limit) override;
    void framed(std::string_view, bool) override {}

private:
    void shown(uint64_t line, std::string_view value, bool value_utf8, std::string_view result, bool result_utf8);

    output &out_;
    value_formatter &value_;
    show_line &show_;
    bool utf8_;
    std::string converted_;
    std::string line_;
};
