#include "tools/kanafmt/formatter.h"

#include <algorithm>
#include <span>

#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/named_fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/report.h"

formatter::formatter(const options &o, const settings &s, standin::format_function format, converter &conv,
                     output &out, report &rep)
    : o_(o), out_(out), report_(rep), value_(s.value, format, conv, rep), show_(s.show, conv),
      writer_(o.show ? std::unique_ptr<value_writer>(std::make_unique<show_writer>(out, value_, show_, o.utf8))
                     : std::make_unique<record_writer>(out, value_)),
      framer_(s.framing, *writer_, rep), data_writer_(std::make_unique<record_writer>(framer_.data(), value_)),
      // With --show a variable record has no data to frame.
      values_(o.rdw && !o.show ? data_writer_.get() : writer_.get()),
      // Without --show every writer is a record_writer.
      records_(o.show ? nullptr : static_cast<record_writer *>(values_)), whole_(!has_fields(o)),
      pad_(whole_ ? o.fixed : !o.fields.empty()), in_place_(records_ != nullptr && !s.value.utf8 && !pad_),
      blank_(s.value.encoding->blank)
{
    pad_blank_ = whole_ ? ' ' : blank_;
    for (const std::string &label : s.report.labels)
        labels_.push_back(label + ": ");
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

void formatter::format_records(const std::string &file, uint64_t line, const found_records &found,
                               std::string_view bytes, bool header)
{
    for (const found_record &f : found.records) {
        const record r = found.in(f, bytes);
        if (header)
            header_record(file, line, r);
        else
            format_record(file, line, r);
        line += f.numbered;
    }
    end_chunk();
}

// Inlined into the loop of the records, as what it calls for a whole value.
[[gnu::always_inline]] inline void formatter::format_record(const std::string &file, uint64_t line, const record &r)
{
    if (!no_columns_.empty())
        report_.copied(r.value.size() + r.end.size(), !r.over_limit || r.first_piece ? 1 : 0);
    if (walk_ && !r.unframed && !r.over_limit)
        place_items(r);
    if (!o_.rdw) {
        record_at(file, line, r);
    } else if (framer_.begin(file, line, r, walk_ ? &placed_fields_ : nullptr)) {
        record_at(file, line, r);
        framer_.end(file, line, r);
    }
}

// A copybook's items placed by the record's own counts, before the framer
// needs its fields and the record is formatted.
void formatter::place_items(const record &r)
{
    placed_why_.clear();
    placed_ok_ = walk_->place(r.value, placed_, placed_why_);
    placed_fields_.clear();
    if (placed_ok_)
        for (const placed_item &p : placed_)
            placed_fields_.push_back({p.start, p.length});
}

void formatter::end_chunk()
{
    out_.flush(false);
    value_.release();
    release_if_large(data_);
}

[[gnu::always_inline]] inline void formatter::record_at(const std::string &file, uint64_t line, const record &r)
{
    if (r.over_limit || r.value.size() > static_cast<size_t>(o_.max_record)) {
        over_limit(file, line, r);
        return;
    }
    report_.value_read(r.value.size() + r.end.size());
    if (o_.separator != 0) {
        csv_fields({file, line, "", 0}, r);
        return;
    }
    // A short last record too short for a field is that field's error.
    const bool fields_fit = o_.fields.empty() || (walk_ ? placed_ok_
                                                        : r.value.size() >= o_.fields.back().start +
                                                                                o_.fields.back().length);
    if (r.cut_short && fields_fit)
        report_.error(file, line, "the last record is " + std::to_string(r.value.size()) +
                                      " bytes, short of the record length " + std::to_string(o_.record_length) +
                                      (o_.fields.empty() ? "; formatted as it is" : "; its fields are formatted"));
    if (!o_.fields.empty()) {
        byte_fields({file, line, "", 0}, r);
        return;
    }
    const chosen_value whole{0, r.value.size(), 0, false, csv_fault::none};
    format_values(file, line, r, end_of(r), &whole, 1);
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
    copy_bytes(r.value);
    copy_bytes(r.end);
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
// the reader's buffer).  Copied unchanged, never held whole.
void formatter::over_limit(const std::string &file, uint64_t line, const record &r)
{
    const bool first = !r.over_limit || r.first_piece;
    const bool last = !r.over_limit || r.last_piece;
    if (first) {
        report_.value_read(0);
        report_.error(file, line, "the record is longer than " + std::to_string(o_.max_record) +
                                      " bytes (--max-record-length); copied unchanged");
        values_->over_limit(line, o_.max_record);
    }
    report_.more_bytes_read(r.value.size() + r.end.size());
    copy_bytes(r.value);
    if (last) {
        copy_bytes(end_of(r));
        report_.value_written();
    }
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
    values_chosen_.clear();
    for (const auto &[column, choice] : chosen_) {
        const csv_field &f = fields_[column];
        values_chosen_.push_back({f.start, f.length, choice, f.quoted, f.fault});
    }
    format_values(record_place.file, record_place.line, r, end, values_chosen_.data(), values_chosen_.size());
}

void formatter::byte_fields(const value_place &record_place, const record &r)
{
    const std::string_view end = end_of(r);
    values_chosen_.clear();
    if (walk_) {
        if (!placed_ok_) {
            report_.error(record_place.file, record_place.line, placed_why_);
            write_unchanged(record_place, r.value, end);
            return;
        }
        for (const placed_item &f : placed_)
            values_chosen_.push_back({f.start, f.length, f.choice, false, csv_fault::none});
        format_values(record_place.file, record_place.line, r, end, values_chosen_.data(), values_chosen_.size());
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
        values_chosen_.push_back({o_.fields[i].start, o_.fields[i].length, i, false, csv_fault::none});
    format_values(record_place.file, record_place.line, r, end, values_chosen_.data(), values_chosen_.size());
}

// Formats the chosen values of a record, in record order, each in its
// place: its fields, or the whole value; the bytes between them are copied.
// A CSV field is quoted again when it was; a fixed field is padded with the
// record's blank to its width, and a whole value with --fixed with blanks
// (20) to the width.
[[gnu::always_inline]] inline void formatter::format_values(const std::string &file, uint64_t line, const record &r,
                                                            std::string_view end, const chosen_value *chosen,
                                                            size_t count)
{
    size_t copied = 0;  // bytes of the value written
    for (const chosen_value &f : std::span(chosen, count)) {
        const value_place p{file, line, whole_ ? std::string_view() : labels_[f.tally], f.tally};
        const std::string_view raw(r.value.data() + f.start, f.length);
        if (f.start > copied)
            copy_bytes(r.value.substr(copied, f.start - copied));
        copied = f.start + f.length;
        if (f.fault != csv_fault::none) {
            report_.error(p.file, p.line,
                          std::string(p.prefix) +
                              (f.fault == csv_fault::still_open ? "its quote is still open at the end of the input"
                                                                : "bytes follow its closing quote") +
                              "; the field is written unchanged");
            values_->unchanged(p, raw, raw);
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
        bool in_place = false;
        if (value_.to_encoding(p, data, input)) {
            width = value_.width_of(input);
            const int32_t handed = value_formatter::handed_length(width, input);
            in_place = in_place_ && !f.quoted && handed <= value_formatter::HANDED_WIDTH;
            length = value_.run(p, input, width, in_place ? records_->room_for(handed) : value_.own_field(handed));
        }
        if (length < 0) {
            values_->unchanged(p, raw, data);
            continue;
        }
        if (in_place) {
            records_->placed(length);
            continue;
        }
        const formatted_value v{input, data, value_.field(length), f.quoted,
                                pad_ ? static_cast<uint64_t>(width - length) : 0, pad_blank_};
        write_result(p, v);
    }
    if (copied < r.value.size())
        copy_bytes(r.value.substr(copied));
    copy_bytes(end);
    report_.value_written();
}

// A record whose values are not formatted, as it came.
void formatter::write_unchanged(const value_place &, std::string_view raw, std::string_view end)
{
    copy_bytes(raw);
    copy_bytes(end);
    report_.value_written();
}
