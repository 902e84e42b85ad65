#include "tools/kanafmt/formatter.h"

#include <algorithm>

#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/named_fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/report.h"

formatter::formatter(const options &o, standin::format_function format, converter &conv, output &out,
                     report &rep)
    : o_(o), out_(out), report_(rep), value_(o, format, conv, rep), show_(o, conv), framer_(o, out, rep),
      blank_(o.enc == kana_encoding::ebcdic ? "\x40" : " ")
{
    if (o.named)
        walk_ = std::make_unique<record_walk>(o.named->cb, o.named->chosen, o.enc == kana_encoding::ebcdic);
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

void formatter::format_record(const std::string &file, uint64_t line, const record &r)
{
    if (!no_columns_.empty())
        report_.copied(r.value.size() + r.end.size(), !r.over_limit || r.first_piece ? 1 : 0);
    if (!o_.rdw) {
        record_at(file, line, r);
    } else if (framer_.begin(file, line, r)) {
        record_at(file, line, r);
        framer_.end(file, line, r);
    }
    value_.release();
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
    const value_place p{file, line, "", 0};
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
    if (!no_columns_.empty()) {
        report_.formatting_ends(file, line, 0, false, no_columns_ + "; the records of this input are written unchanged");
        report_.copied(r.value.size() + r.end.size(), 1);
    }
    // A record among the records read and written, as messages number it.
    report_.value_read(r.value.size() + r.end.size());
    report_.value_written();
    if (o_.show)
        return;
    std::string &out = out_.bytes();
    out.append(r.value);
    out.append(r.end);
    out_.flush(false);
}

// The line end written after a record: none after a variable record, or
// between fixed-length records written whole (--fixed), so that they read
// back as such; otherwise a line feed after each result of a fixed-length
// record.  A line or a CSV record keeps its own, and a last line without
// one gets none.
std::string_view formatter::end_of(const record &r) const
{
    if (o_.rdw)
        return {};
    if (o_.record_length > 0)
        return o_.fixed ? std::string_view() : std::string_view("\n");
    return r.end;
}

// A record over the limit, as it comes: in pieces (or whole, when it fit
// the reader's buffer).  Copied unchanged (for --show, one line that says
// so), never held whole.
void formatter::over_limit(const std::string &file, uint64_t line, const record &r)
{
    const bool first = !r.over_limit || r.first_piece;
    const bool last = !r.over_limit || r.last_piece;
    std::string &out = out_.bytes();
    if (first) {
        report_.value_read(0);
        report_.error(file, line, "the record is longer than " + std::to_string(o_.max_record) +
                                      " bytes (--max-record-length); copied unchanged");
        if (o_.show)
            show_.append(out, line, "[longer than " + std::to_string(o_.max_record) + " bytes]", true,
                         "[not formatted]", true);
    }
    report_.more_bytes_read(r.value.size() + r.end.size());
    if (!o_.show)
        out_.append(r.value);
    if (last) {
        if (!o_.show)
            out.append(end_of(r));
        report_.value_written();
    }
    out_.flush(false);
}

void formatter::whole_value(const value_place &p, std::string_view raw, std::string_view end)
{
    std::string_view input;
    if (!value_.to_encoding(p, raw, input)) {
        write_unchanged(p, raw, end);
        return;
    }
    const int32_t width = value_.width_of(input);
    const int32_t length = value_.run(p, input, width);
    if (length < 0) {
        write_unchanged(p, raw, end);
        return;
    }
    std::string &out = out_.bytes();
    if (o_.show) {
        // The result of --show is checked as the one written.
        const std::string_view result = value_.field(length);
        converted_.clear();
        if (o_.utf8)
            value_.append_result(p, result, converted_);
        show_.append(out, p.line, o_.utf8 ? raw : input, o_.utf8, o_.utf8 ? converted_ : result, o_.utf8);
        report_.value_written();
        return;
    }
    // --fixed writes the whole field: the module's, and the blanks (20) of
    // the width beyond it.
    const int32_t field = value_formatter::field_length(width, input);
    value_.append_result(p, value_.field(o_.fixed ? field : length), out_);
    if (o_.fixed)
        out_.pad(static_cast<uint64_t>(width - field));
    out.append(end);
    report_.value_written();
    out_.flush(false);
}

void formatter::csv_fields(const value_place &record_place, const record &r)
{
    const std::string_view end = end_of(r);
    split_csv_fields(r.value, o_.separator, fields_);
    // An empty line holds no fields: copied as it is.
    if (r.value.empty() || chosen_.empty()) {
        write_unchanged(record_place, r.value, end);
        return;
    }
    if (chosen_.back().first >= fields_.size()) {
        const auto missing = std::find_if(chosen_.begin(), chosen_.end(),
                                          [&](const auto &c) { return c.first >= fields_.size(); });
        report_.error(record_place.file, record_place.line,
                      "the record has " + std::to_string(fields_.size()) + " field" +
                          (fields_.size() == 1 ? "" : "s") + ", no " +
                          column_label(o_.columns[missing->second]) + "; written unchanged");
        write_unchanged(record_place, r.value, end);
        return;
    }
    chosen_fields_.clear();
    for (const auto &[column, choice] : chosen_) {
        const csv_field &f = fields_[column];
        chosen_fields_.push_back({f.start, f.length, choice, f.quoted, f.fault});
    }
    format_fields(record_place, r, end);
}

void formatter::byte_fields(const value_place &record_place, const record &r)
{
    const std::string_view end = end_of(r);
    chosen_fields_.clear();
    if (walk_) {
        std::string why;
        if (!walk_->place(r.value, placed_, why)) {
            report_.error(record_place.file, record_place.line, why);
            write_unchanged(record_place, r.value, end);
            return;
        }
        for (const placed_item &f : placed_)
            chosen_fields_.push_back({f.start, f.length, f.choice, false, csv_fault::none});
        format_fields(record_place, r, end);
        return;
    }
    const byte_field &last = o_.fields.back();
    if (r.value.size() < last.start + last.length) {
        const auto short_of = std::find_if(o_.fields.begin(), o_.fields.end(), [&](const byte_field &f) {
            return r.value.size() < f.start + f.length;
        });
        const size_t i = static_cast<size_t>(short_of - o_.fields.begin());
        report_.error(record_place.file, record_place.line,
                      "the record is " + std::to_string(r.value.size()) + " bytes, too short for " +
                          (o_.field_labels.empty() ? "the " : "") + chosen_label(o_, i) +
                          (o_.field_labels.empty() ? "" : " (" + field_range(o_.fields[i]) + ")") +
                          "; written unchanged");
        write_unchanged(record_place, r.value, end);
        return;
    }
    for (size_t i = 0; i < o_.fields.size(); i++)
        chosen_fields_.push_back({o_.fields[i].start, o_.fields[i].length, i, false, csv_fault::none});
    format_fields(record_place, r, end);
}

// Formats the chosen fields of a record, in record order, each in its
// place; the bytes between them are copied.  A CSV field is quoted again
// when it was; a fixed field is padded with the record's blank to its width.
void formatter::format_fields(const value_place &record_place, const record &r, std::string_view end)
{
    std::string &out = out_.bytes();
    size_t copied = 0;  // bytes of the value written
    for (const chosen_field &f : chosen_fields_) {
        const value_place p{record_place.file, record_place.line, chosen_label(o_, f.tally) + ": ", f.tally};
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
                show_field(p.line, raw, raw);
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
        if (value_.to_encoding(p, data, input)) {
            width = value_.width_of(input);
            length = value_.run(p, input, width);
        }
        if (length < 0) {
            if (o_.show)
                show_field(p.line, data, data);
            else
                out.append(raw);
            continue;
        }
        if (o_.show && !o_.utf8) {
            show_field(p.line, input, value_.field(length));
            continue;
        }
        // With --utf8 the result shown is the one written, checked alike.
        converted_.clear();
        value_.append_result(p, value_.field(length), converted_);
        if (o_.show) {
            show_field(p.line, data, converted_);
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

// One line of --show for a field; the value and the result are UTF-8 with
// --utf8, bytes of the encoding otherwise.
void formatter::show_field(uint64_t line, std::string_view value, std::string_view result)
{
    show_.append(out_.bytes(), line, value, o_.utf8, result, o_.utf8);
}

// With --show, the line of a whole value; a record whose fields are not
// formatted has none.
void formatter::write_unchanged(const value_place &p, std::string_view raw, std::string_view end)
{
    std::string &out = out_.bytes();
    if (!o_.show) {
        out.append(raw);
        out.append(end);
    } else if (!has_fields(o_)) {
        show_.append(out, p.line, raw, o_.utf8, raw, o_.utf8);
    }
    report_.value_written();
    out_.flush(false);
}
