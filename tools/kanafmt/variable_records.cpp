#include "tools/kanafmt/variable_records.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/report.h"
#include "tools/kanafmt/value.h"
#include "tools/kanafmt/writer.h"

namespace {

// How much of the start of an input is kept to read again by the other
// length rule when a descriptor turns out bad.
constexpr size_t HEAD = 64 << 10;

uint32_t big_endian16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t big_endian32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::string hex_pair(const uint8_t *p)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", p[0], p[1]);
    return text;
}

// Where the reading of an input has got to.
struct cursor {
    uint64_t offset = 0;        // of the next byte
    uint64_t block_at = 0;      // the block at hand: where it begins,
    uint64_t block_length = 0;  // its length with its descriptor,
    uint64_t block_left = 0;    // and its bytes from `offset` on (0: at the start of a block)
};

enum class step { record, more, fault };

// What next_record() found: a record, or what is wrong.
struct finding {
    size_t length = 0;  // the record's bytes, with its descriptors
    std::string_view data;
    std::string fault;  // with a record: the input ends inside its block
};

// The block at hand in messages: "the block at offset 8 (0x8), 800 bytes".
std::string block_text(const cursor &c)
{
    return "the block at " + offset_text(c.block_at) + ", " + std::to_string(c.block_length) + " bytes";
}

// The next record of `bytes`, which begin at `c`; the cursor moves past it
// only when one is found.  `more`: the bytes do not tell yet (or, at the
// end of the input, none are left).
step next_record(std::string_view bytes, bool last, descriptor_form form, cursor &c, finding &f)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    cursor at = c;
    size_t pos = 0;
    if (form.blocked && at.block_left == 0) {
        if (bytes.empty())
            return step::more;
        if (bytes.size() < DESCRIPTOR) {
            if (!last)
                return step::more;
            f.fault = "the input ends inside the block descriptor at " + offset_text(at.offset) + ", after " +
                      std::to_string(bytes.size()) + " of its 4 bytes";
            return step::fault;
        }
        uint64_t length;
        if ((p[0] & 0x80) != 0) {
            length = big_endian32(p) & 0x7FFFFFFF;
        } else {
            length = big_endian16(p);
            if (p[2] != 0 || p[3] != 0) {
                f.fault = "the block descriptor at " + offset_text(at.offset) + " holds " + hex_pair(p + 2) +
                          " where 00 00 belong";
                return step::fault;
            }
        }
        if (!form.data_rule && length < DESCRIPTOR) {
            f.fault = "the block descriptor at " + offset_text(at.offset) + " gives the length " +
                      std::to_string(length) + ", less than the 4 bytes of the descriptor itself";
            return step::fault;
        }
        at.block_at = at.offset;
        at.block_length = form.data_rule ? length + DESCRIPTOR : length;
        at.block_left = at.block_length - DESCRIPTOR;
        if (at.block_left == 0) {
            f.fault = "the block descriptor at " + offset_text(at.offset) + " gives the length " +
                      std::to_string(length) + ": a block with no record";
            return step::fault;
        }
        pos = DESCRIPTOR;
    }
    if (form.blocked && at.block_left < DESCRIPTOR) {
        f.fault = "the records of " + block_text(at) + ", do not fill it: " + std::to_string(at.block_left) +
                  " bytes are left after its last record, too few for a record descriptor";
        return step::fault;
    }
    const uint64_t rdw_at = at.offset + pos;
    const size_t rest = bytes.size() - pos;
    if (rest < DESCRIPTOR) {
        if (!last || (rest == 0 && pos == 0))
            return step::more;
        if (rest == 0) {
            f.fault = "the input ends " + std::to_string(at.block_left) + " bytes short of the end of " +
                      block_text(at) + ", right after its descriptor";
            return step::fault;
        }
        f.fault = "the input ends inside the record descriptor at " + offset_text(rdw_at) + ", after " +
                  std::to_string(rest) + " of its 4 bytes";
        return step::fault;
    }
    const uint8_t *rdw = p + pos;
    const uint32_t length = big_endian16(rdw);
    if (rdw[2] >= 1 && rdw[2] <= 3 && rdw[3] == 0) {
        f.fault = "the record descriptor at " + offset_text(rdw_at) + " has the segment code 0" +
                  std::to_string(rdw[2]) + ": a spanned record (record format VBS), which is not read";
        return step::fault;
    }
    if (rdw[2] != 0 || rdw[3] != 0) {
        f.fault = "the record descriptor at " + offset_text(rdw_at) + " holds " + hex_pair(rdw + 2) +
                  " where 00 00 belong";
        return step::fault;
    }
    if (!form.data_rule && length < DESCRIPTOR) {
        f.fault = "the record descriptor at " + offset_text(rdw_at) + " gives the length " + std::to_string(length) +
                  ", less than the 4 bytes of the descriptor itself";
        return step::fault;
    }
    const size_t total = form.data_rule ? length + DESCRIPTOR : length;
    if (form.blocked && total > at.block_left) {
        f.fault = "the record descriptor at " + offset_text(rdw_at) + " gives the length " + std::to_string(length) +
                  ", which runs " + std::to_string(total - at.block_left) + " bytes past the end of " +
                  block_text(at);
        return step::fault;
    }
    if (rest < total) {
        if (!last)
            return step::more;
        f.fault = "the record descriptor at " + offset_text(rdw_at) + " gives the length " + std::to_string(length) +
                  ", but the input ends " + std::to_string(total - rest) + " bytes short of the record's end";
        return step::fault;
    }
    f.length = pos + total;
    f.data = bytes.substr(pos + DESCRIPTOR, total - DESCRIPTOR);
    f.fault.clear();
    if (form.blocked && total < at.block_left && rest == total) {
        // Whether the block goes on is for the next bytes to tell.
        if (!last)
            return step::more;
        f.fault = "the input ends " + std::to_string(at.block_left - total) + " bytes short of the end of " +
                  block_text(at) + ", after this record";
    }
    at.offset += f.length;
    at.block_left = form.blocked ? at.block_left - total : 0;
    c = at;
    return step::record;
}

// True when `data`, a record's, is records with descriptors of their own
// that fill it, as a block is.
bool holds_records(std::string_view data, descriptor_form form)
{
    form.blocked = false;
    cursor inside;
    finding f;
    size_t records = 0;
    for (;;) {
        const step s = next_record(data, true, form, inside, f);
        if (s == step::fault)
            return false;
        if (s == step::more)
            return records > 0 && data.empty();
        records++;
        data.remove_prefix(f.length);
    }
}

class variable_splitter final : public record_splitter {
public:
    explicit variable_splitter(descriptor_form form) : form_(form) {}

    size_t find(std::string_view bytes, bool last, record &r) override
    {
        if (broken_)
            return rest_of_input(bytes, last, r);
        // The head grows with the bytes as they come, which begin where the
        // records found so far end.
        const uint64_t seen = c_.offset + bytes.size();
        if (head_.size() < HEAD && seen > head_.size())
            head_.append(bytes.substr(static_cast<size_t>(head_.size() - c_.offset),
                                      static_cast<size_t>(std::min<uint64_t>(seen, HEAD) - head_.size())));
        head_whole_ = last && seen <= HEAD;
        finding f;
        switch (next_record(bytes, last, form_, c_, f)) {
        case step::more:
            return 0;
        case step::record:
            block_fault_ = std::move(f.fault);
            r = {f.data, {}};
            r.fault = block_fault_;
            return f.length;
        case step::fault:
            // The other forms are tried on the same head of the input,
            // however the bytes came.
            if (!last && seen < HEAD)
                return 0;
            break;
        }
        fault_ = f.fault + other_form_hint() + "; the rest of the input, from " + offset_text(c_.offset) +
                 ", is copied unchanged";
        broken_ = true;
        return rest_of_input(bytes, last, r);
    }

    bool ends_at_line_feed() const override { return false; }

    // No record is longer than longest_record(), so none comes in pieces.
    void dropped(size_t) override {}

    void begin_input() override
    {
        c_ = {};
        broken_ = false;
        tail_begun_ = false;
        head_.clear();
        head_whole_ = false;
    }

    // A block descriptor, a record descriptor and the most it counts.
    size_t longest_record() const override { return 2 * DESCRIPTOR + LONGEST_DESCRIPTOR_LENGTH; }

private:
    // The bytes from the bad descriptor on, as pieces of one record; the
    // last byte is held back until the end of the input, so that there is
    // a last piece.
    size_t rest_of_input(std::string_view bytes, bool last, record &r)
    {
        const size_t n = last ? bytes.size() : bytes.size() - std::min<size_t>(bytes.size(), 1);
        if (n == 0)
            return 0;
        r = {bytes.substr(0, n), {}};
        r.over_limit = true;
        r.unframed = true;
        r.first_piece = !tail_begun_;
        r.last_piece = last && n == bytes.size();
        if (r.first_piece)
            r.fault = fault_;
        r.offset = c_.offset;
        tail_begun_ = true;
        c_.offset += n;
        return n;
    }

    // Where the descriptors follow one another from the start of the input
    // and beyond where they failed when read by the other length rule, or
    // with blocks the other way, the message says so.
    std::string other_form_hint() const
    {
        const descriptor_form other_rule{form_.blocked, !form_.data_rule};
        const descriptor_form other_blocking{!form_.blocked, form_.data_rule};
        if (reads_head(other_rule))
            return other_rule.data_rule ? "; read as lengths of what follows each descriptor, they do follow one "
                                          "another: use --descriptor-length data"
                                        : "; read as lengths that count the descriptor, they do follow one "
                                          "another: use --descriptor-length whole";
        if (reads_head(other_blocking))
            return other_blocking.blocked ? "; read as blocks of records, they do follow one another: use --bdw"
                                          : "; read as records without blocks, they do follow one another: use "
                                            "--rdw in place of --bdw";
        return {};
    }

    // True when `form` reads the head of the input without a fault, past
    // where this form failed; read without blocks, its first record is no
    // block.
    bool reads_head(descriptor_form form) const
    {
        cursor c;
        finding f;
        std::string_view head = head_;
        size_t records = 0;
        for (;;) {
            const step s = next_record(head, head_whole_, form, c, f);
            if (s == step::fault || (s == step::record && !f.fault.empty()))
                return false;
            if (s == step::more)
                break;
            if (records++ == 0 && !form.blocked && holds_records(f.data, form))
                return false;
            head.remove_prefix(f.length);
        }
        return records > 0 && c.offset > c_.offset;
    }

    descriptor_form form_;
    cursor c_;
    bool broken_ = false;      // a descriptor was bad: the rest is no records
    bool tail_begun_ = false;
    std::string fault_;        // what was wrong with it
    std::string block_fault_;  // what is wrong with the block of the record last found
    std::string head_;         // the first bytes of the input
    bool head_whole_ = false;  // and they are all of it
};

}  // namespace

std::unique_ptr<record_splitter> make_variable_splitter(descriptor_form form)
{
    return std::make_unique<variable_splitter>(form);
}

size_t longest_record_data(descriptor_form form, size_t block_size)
{
    const size_t by_descriptor = LONGEST_DESCRIPTOR_LENGTH - (form.data_rule ? 0 : DESCRIPTOR);
    return form.blocked ? std::min(by_descriptor, block_size - 2 * DESCRIPTOR) : by_descriptor;
}

std::string blocks_lookalike(const input_settings &s, const std::string &name, record_reader &reader)
{
    if (!s.framed || s.form.blocked)
        return {};
    const std::string_view head = reader.head(HEAD);
    const descriptor_form form = s.form;
    cursor c;
    finding f;
    if (next_record(head, head.size() < HEAD, form, c, f) != step::record)
        return {};
    if (!holds_records(f.data, form))
        return {};
    return "kanafmt: " + shown_name(name) +
           ": its first record is record descriptors and records that fill it, as a block is; use --bdw\n";
}

record_framer::record_framer(const framing_settings &s, value_writer &writer, report &rep)
    : s_(s), form_(s.form), writer_(writer), report_(rep), longest_(longest_record_data(form_, s.block_size)),
      data_(nullptr)
{
}

bool record_framer::begin(const std::string &file, uint64_t line, const record &r,
                          const std::vector<byte_field> *record_fields)
{
    if (r.unframed) {
        if (r.first_piece) {
            report_.formatting_ends(file, line, r.offset, true, std::string(r.fault));
            report_.value_read(0);
        }
        report_.more_bytes_read(r.value.size());
        report_.copied(r.value.size(), r.first_piece ? 1 : 0);
        writer_.framed(r.value, true);
        if (r.last_piece)
            report_.value_written();
        return false;
    }
    if (!r.fault.empty())
        report_.error(file, line, std::string(r.fault));
    // Fields are written --width bytes wide, so that the record's new
    // length is known before it is formatted.
    const std::vector<byte_field> &fields = record_fields != nullptr ? *record_fields : *s_.fields;
    if (!fields.empty() && r.value.size() <= s_.max_record &&
        r.value.size() >= fields.back().start + fields.back().length) {
        size_t length = r.value.size();
        for (const byte_field &f : fields)
            length += static_cast<size_t>(s_.width.of(f.length)) - f.length;
        if (length > longest_) {
            report_.value_read(r.value.size());
            too_long(file, line, r, length);
            report_.value_written();
            return false;
        }
    }
    data_.bytes().clear();
    return true;
}

void record_framer::end(const std::string &file, uint64_t line, const record &r)
{
    const std::string_view data = data_.bytes();
    if (data.size() > longest_)
        too_long(file, line, r, data.size());
    else
        write(data);
    release_if_large(data_.bytes());
}

// The record as it came, with the error.
void record_framer::too_long(const std::string &file, uint64_t line, const record &r, size_t length)
{
    const size_t by_descriptor = longest_record_data({false, form_.data_rule}, 0);
    const std::string limit =
        longest_ < by_descriptor
            ? std::to_string(longest_) + " that fit in a block of " + std::to_string(s_.block_size) +
                  " bytes (--block-size)"
            : std::to_string(longest_) + " that a record descriptor can count";
    report_.error(file, line, "formatted, the record would hold " + std::to_string(length) +
                                  " bytes after its descriptor, more than the " + limit + "; written unchanged");
    write(r.value);
}

// `data` with its descriptor, as one record.
void record_framer::write(std::string_view data)
{
    const size_t length = form_.data_rule ? data.size() : data.size() + DESCRIPTOR;
    framed_.clear();
    framed_.push_back(static_cast<char>(length >> 8));
    framed_.push_back(static_cast<char>(length & 0xFF));
    framed_.append(2, '\0');
    framed_.append(data);
    writer_.framed(framed_, false);
    release_if_large(framed_);
}
