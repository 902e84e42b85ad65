#include "tools/kanafmt/formatter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kana/kana_segment.h"
#include "support/fold.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/report.h"

formatter::formatter(const options &o, standin::format_function format, converter &conv, output &out,
                     report &rep)
    : o_(o), format_(format), conv_(conv), out_(out), report_(rep),
      blank_(o.enc == kana_encoding::ebcdic ? "\x40" : " ")
{
}

void formatter::begin_input(const std::vector<size_t> &columns, const std::string &why)
{
    no_columns_ = why;
    chosen_.clear();
    for (size_t i = 0; i < columns.size(); i++)
        chosen_.emplace_back(columns[i], i);
    // In record order; a column chosen twice is formatted once.
    std::stable_sort(chosen_.begin(), chosen_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    chosen_.erase(std::unique(chosen_.begin(), chosen_.end(),
                              [](const auto &a, const auto &b) { return a.first == b.first; }),
                  chosen_.end());
}

namespace {

// A value far longer than most leaves its buffers at its size; they go
// after it, so that memory follows the value at hand, not the longest seen.
constexpr size_t KEPT_BUFFER = 4 << 20;

template <class buffer>
void release_if_large(buffer &b)
{
    if (b.capacity() > KEPT_BUFFER)
        buffer().swap(b);
}

// The field the module writes into: no result is longer than three bytes
// for every input byte, so no more than that however wide the width (the
// module writes nothing past the field it is given).
int32_t field_length(int32_t width, std::string_view input)
{
    return static_cast<int32_t>(std::min<int64_t>(width, 3 * static_cast<int64_t>(input.size())));
}

}  // namespace

void formatter::format_record(const std::string &file, uint64_t line, const record &r)
{
    record_at(file, line, r);
    release_if_large(field_);
    release_if_large(whole_);
    release_if_large(folded_);
    release_if_large(encoded_);
    release_if_large(data_);
    release_if_large(converted_);
}

void formatter::record_at(const std::string &file, uint64_t line, const record &r)
{
    if (r.over_limit || r.value.size() > static_cast<size_t>(o_.max_record)) {
        over_limit(file, line, r);
        return;
    }
    report_.value_read(r.value.size() + r.end.size());
    const piece p{file, line, "", 0};
    if (o_.separator != 0) {
        csv_fields(p, r);
        return;
    }
    // A short last record too short for a field is that field's error.
    const bool fields_fit =
        o_.fields.empty() || r.value.size() >= o_.fields.back().start + o_.fields.back().length;
    if (r.cut_short && fields_fit)
        report_.error(file, line, "the last record is " + std::to_string(r.value.size()) +
                                      " bytes, short of the record length " + std::to_string(o_.record_length) +
                                      (o_.fields.empty() ? "; formatted as it is" : "; its fields are formatted"));
    if (!o_.fields.empty())
        byte_fields(p, r);
    else
        whole_value(p, r.value, end_of(r));
}

void formatter::header_record(const std::string &file, uint64_t line, const record &r)
{
    if (!no_columns_.empty())
        report_.error(file, line, no_columns_ + "; the records of this input are written unchanged");
    if (o_.show)
        return;
    std::string &out = out_.bytes();
    out.append(r.value);
    out.append(r.end);
    out_.flush(false);
}

// The line end written after a record: none between fixed-length records
// written whole (--fixed), so that they read back as such; otherwise a line
// feed after each result of a fixed-length record.  A line or a CSV record
// keeps its own; a last line without one gets one when the whole line is
// the value, and none when only fields of it are formatted.
std::string_view formatter::end_of(const record &r) const
{
    if (o_.record_length > 0)
        return o_.fixed ? std::string_view() : std::string_view("\n");
    if (has_fields(o_) || !r.end.empty())
        return r.end;
    return "\n";
}

// A record over the limit, as it comes: in pieces (or whole, when it fit
// the reader's buffer).  Copied unchanged (for --show, one line that says
// so), never held whole.
void formatter::over_limit(const std::string &file, uint64_t line, const record &r)
{
    const bool first = !r.over_limit || r.first_piece;
    const bool last = !r.over_limit || r.last_piece;
    std::string &out = out_.bytes();
    const std::string shown = "[not formatted: longer than " + std::to_string(o_.max_record) + " bytes]";
    if (first) {
        report_.value_read(0);
        report_.error(file, line, "the record is longer than " + std::to_string(o_.max_record) +
                                      " bytes (--max-record-length); copied unchanged");
        if (o_.show && has_fields(o_))
            out.append(std::to_string(line) + "\t" + shown + "\n");
        else if (o_.show)
            out.append(shown);
    }
    report_.more_bytes_read(r.value.size() + r.end.size());
    if (!o_.show)
        out_.append(r.value);
    if (last) {
        if (!o_.show || !has_fields(o_))
            out.append(end_of(r));
        report_.value_written();
    }
    out_.flush(false);
}

void formatter::whole_value(const piece &p, std::string_view raw, std::string_view end)
{
    std::string_view input;
    if (!to_encoding(p, raw, input)) {
        write_unchanged(raw, end);
        return;
    }
    const int32_t width = o_.width > 0 ? o_.width : static_cast<int32_t>(3 * input.size());
    const int32_t length = run(p, input, width);
    if (length < 0) {
        write_unchanged(raw, end);
        return;
    }
    // --fixed writes the whole field: the module's, and the blanks (20) of
    // the width beyond it.
    const int32_t field = field_length(width, input);
    const std::string_view result(reinterpret_cast<const char *>(field_.data()),
                                  static_cast<size_t>(o_.fixed ? field : length));
    std::string &out = out_.bytes();
    if (o_.show) {
        if (o_.utf8)
            out.append(raw);
        else
            show_bytes(input, false, out);
        out.push_back('\t');
    }
    // The result of --show is checked as the one written.
    if (o_.show && !o_.utf8)
        show_bytes(result, true, out);
    else
        append_result(p, result, out);
    if (o_.fixed)
        out_.pad(static_cast<uint64_t>(width - field));
    out.append(end);
    report_.value_written();
    out_.flush(false);
}

void formatter::csv_fields(const piece &record_piece, const record &r)
{
    const std::string_view end = end_of(r);
    split_csv_fields(r.value, o_.separator, fields_);
    // An empty line holds no fields: copied as it is.
    if (r.value.empty() || chosen_.empty()) {
        write_unchanged(r.value, end);
        return;
    }
    if (chosen_.back().first >= fields_.size()) {
        const auto missing = std::find_if(chosen_.begin(), chosen_.end(),
                                          [&](const auto &c) { return c.first >= fields_.size(); });
        report_.error(record_piece.file, record_piece.line,
                      "the record has " + std::to_string(fields_.size()) + " field" +
                          (fields_.size() == 1 ? "" : "s") + ", no " +
                          column_label(o_.columns[missing->second]) + "; written unchanged");
        write_unchanged(r.value, end);
        return;
    }
    chosen_fields_.clear();
    for (const auto &[column, choice] : chosen_) {
        const csv_field &f = fields_[column];
        chosen_fields_.push_back({f.start, f.length, choice, f.quoted, f.fault});
    }
    format_fields(record_piece, r, end);
}

void formatter::byte_fields(const piece &record_piece, const record &r)
{
    const std::string_view end = end_of(r);
    const byte_field &last = o_.fields.back();
    if (r.value.size() < last.start + last.length) {
        const auto short_of = std::find_if(o_.fields.begin(), o_.fields.end(), [&](const byte_field &f) {
            return r.value.size() < f.start + f.length;
        });
        report_.error(record_piece.file, record_piece.line,
                      "the record is " + std::to_string(r.value.size()) + " bytes, too short for the " +
                          field_label(*short_of) + "; written unchanged");
        write_unchanged(r.value, end);
        return;
    }
    chosen_fields_.clear();
    for (size_t i = 0; i < o_.fields.size(); i++)
        chosen_fields_.push_back({o_.fields[i].start, o_.fields[i].length, i, false, csv_fault::none});
    format_fields(record_piece, r, end);
}

// Formats the chosen fields of a record, in record order, each in its
// place; the bytes between them are copied.  A CSV field is quoted again
// when it was; a fixed field is padded with the record's blank to its width.
void formatter::format_fields(const piece &record_piece, const record &r, std::string_view end)
{
    std::string &out = out_.bytes();
    size_t copied = 0;  // bytes of the value written
    for (const chosen_field &f : chosen_fields_) {
        const piece p{record_piece.file, record_piece.line, chosen_label(o_, f.tally) + ": ", f.tally};
        const std::string_view raw = r.value.substr(f.start, f.length);
        if (!o_.show)
            out.append(r.value.substr(copied, f.start - copied));
        copied = f.start + f.length;
        if (f.fault != csv_fault::none) {
            report_.error(p.file, p.line,
                          p.prefix +
                              (f.fault == csv_fault::still_open ? "its quote is still open at the end of the input"
                                                                : "bytes follow its closing quote") +
                              "; the field is written unchanged");
            if (o_.show)
                show(p.line, raw, o_.utf8, raw, o_.utf8);
            else
                out.append(raw);
            continue;
        }
        std::string_view data = raw;
        if (f.quoted) {
            csv_unquote(raw, data_);
            data = data_;
        }
        std::string_view input;
        int32_t length = -1;
        int32_t width = 0;
        if (to_encoding(p, data, input)) {
            width = o_.width > 0 ? o_.width : static_cast<int32_t>(3 * input.size());
            length = run(p, input, width);
        }
        if (length < 0) {
            if (o_.show)
                show(p.line, data, o_.utf8, data, o_.utf8);
            else
                out.append(raw);
            continue;
        }
        const std::string_view result(reinterpret_cast<const char *>(field_.data()), static_cast<size_t>(length));
        if (o_.show && !o_.utf8) {
            show(p.line, input, false, result, false);
            continue;
        }
        // With --utf8 the result shown is the one written, checked alike.
        converted_.clear();
        append_result(p, result, converted_);
        if (o_.show) {
            show(p.line, data, true, converted_, true);
            continue;
        }
        if (f.quoted)
            csv_quote_append(converted_, out);
        else
            out.append(converted_);
        if (!o_.fields.empty())
            out_.pad(static_cast<uint64_t>(width - length), blank_[0]);
    }
    if (!o_.show) {
        out.append(r.value.substr(copied));
        out.append(end);
    }
    report_.value_written();
    out_.flush(false);
}

// The bytes of `raw` in the encoding, folded and converted from UTF-8 with
// --utf8; false, with the error reported, when they cannot be.
bool formatter::to_encoding(const piece &p, std::string_view raw, std::string_view &input)
{
    input = raw;
    if (o_.utf8 && !o_.fold && holds_foldable_katakana(raw))
        report_.warning(p.file, p.line, warning_kind::fullwidth_katakana,
                        p.prefix + "full-width katakana are left as they are; --fold converts them");
    if (o_.utf8) {
        std::string_view text = raw;
        if (o_.fold) {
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
                what = std::string(code) + " (" + ch + ") has no " + encoding_name(o_.enc) + " form";
            }
            report_.error(p.file, p.line, p.prefix + what + "; the value is written unchanged");
            return false;
        }
        input = encoded_;
    }
    if (input.size() > MAX_VALUE) {
        report_.error(p.file, p.line, p.prefix + "the value is longer than " + std::to_string(MAX_VALUE) +
                                          " bytes; written unchanged");
        return false;
    }
    return true;
}

// The value through the module at `width`, its result in field_; the
// result length, or -1 with the error reported when the module gives one
// that cannot be.
int32_t formatter::run(const piece &p, std::string_view input, int32_t width)
{
    const int32_t field = field_length(width, input);
    const int32_t length = call(input, width, field, field_);
    if (length < 0 || length > field) {
        report_.error(p.file, p.line, p.prefix + "the module gave a result length of " + std::to_string(length) +
                                          " for a field of " + std::to_string(field) + "; written unchanged");
        return -1;
    }
    if (o_.report) {
        const std::string_view trimmed(reinterpret_cast<const char *>(field_.data()), static_cast<size_t>(length));
        report_.result(p.tally, trimmed, cut_by_width(input, width, trimmed));
    }
    return length;
}

int32_t formatter::call(std::string_view input, int32_t width, int32_t field_length, std::vector<uint8_t> &field)
{
    if (field.size() < static_cast<size_t>(field_length) + 1)
        field.resize(static_cast<size_t>(field_length) + 1);
    int32_t length = -1;
    standin::call_format(format_, width, input.data(), static_cast<int32_t>(input.size()), field.data(),
                         field_length, &length);
    return length;
}

// True when the value at its full width, three bytes for every input byte,
// gives a result other than `result`.
bool formatter::cut_by_width(std::string_view input, int32_t width, std::string_view result)
{
    if (o_.width == 0 || 3 * input.size() <= static_cast<size_t>(width))
        return false;
    const auto full_width = static_cast<int32_t>(3 * input.size());
    const int32_t full = call(input, full_width, full_width, whole_);
    return full != static_cast<int32_t>(result.size()) ||
           std::memcmp(whole_.data(), result.data(), result.size()) != 0;
}

// The result as written: back to UTF-8 with --utf8.
void formatter::append_result(const piece &p, std::string_view result, std::string &out)
{
    if (!o_.utf8) {
        // A long result goes straight out rather than through the buffer.
        if (&out == &out_.bytes())
            out_.append(result);
        else
            out.append(result);
        return;
    }
    if (const size_t bad = conv_.to_utf8(result, out); bad > 0)
        report_.error(p.file, p.line, p.prefix + "the result holds " + std::to_string(bad) +
                                          " byte(s) that are not " + encoding_name(o_.enc) +
                                          "; written as U+FFFD");
}

// One line of --show for a field: its record number, a tab, the value, a
// tab, the result; each decoded unless it is UTF-8 already.
void formatter::show(uint64_t line, std::string_view value, bool value_utf8, std::string_view result,
                     bool result_utf8)
{
    std::string &out = out_.bytes();
    out.append(std::to_string(line));
    out.push_back('\t');
    if (value_utf8)
        out.append(value);
    else
        show_bytes(value, false, out);
    out.push_back('\t');
    if (result_utf8)
        out.append(result);
    else
        show_bytes(result, true, out);
    out.push_back('\n');
}

void formatter::write_unchanged(std::string_view raw, std::string_view end)
{
    std::string &out = out_.bytes();
    if (o_.show && !has_fields(o_)) {
        out.append(raw);
        out.push_back('\t');
    }
    if (!o_.show || !has_fields(o_)) {
        out.append(raw);
        out.append(end);
    }
    report_.value_written();
    out_.flush(false);
}

// A value or a result for --show, in UTF-8.  Shift-JIS and EUC-JP are
// decoded.  In EBCDIC every byte is shown as the code page 290 character it
// is, except in a result the romaji and blanks, which are ASCII; and in
// double-byte mode a double-byte section, as the module passes it through
// whole, is shown as its characters, or as the hex of its bytes where the
// platform has no converter for them.
void formatter::show_bytes(std::string_view bytes, bool result, std::string &out)
{
    if (o_.enc != kana_encoding::ebcdic) {
        conv_.to_utf8(bytes, out);
        return;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t n = static_cast<int32_t>(bytes.size());
    const uint8_t dbcs = o_.dbcs ? 1 : 0;
    for (int32_t i = 0; i < n;) {
        const int32_t s = kana_segment(dbcs, DBCS_TYPE_EBCDIC, 1, p + i, n - i);
        if (s < -1) {
            const int32_t k = std::min(-s, n - i);
            const std::string_view section = bytes.substr(static_cast<size_t>(i), static_cast<size_t>(k));
            if (!conv_.ebcdic_section_to_utf8(section, out))
                append_hex(section, out);
            i += k;
            continue;
        }
        const uint8_t b = p[i++];
        if (result && (b == ' ' || b == '-' || (b >= 'A' && b <= 'Z')))
            out.push_back(static_cast<char>(b));
        else
            append_utf8(out, ebcdic_character(b));
    }
}

// `<0E 45 57 0F>`
void formatter::append_hex(std::string_view bytes, std::string &out)
{
    static const char digits[] = "0123456789ABCDEF";
    out.push_back('<');
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i > 0)
            out.push_back(' ');
        const auto b = static_cast<uint8_t>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    out.push_back('>');
}
