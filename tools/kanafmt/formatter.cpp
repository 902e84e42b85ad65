#include "tools/kanafmt/formatter.h"

#include <algorithm>
#include <span>

#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/report.h"

formatter::formatter(const settings &s, standin::format_function format, converter &conv, output &out, report &rep)
    : s_(s.records), out_(out), report_(rep), value_(s.value, format, conv, rep), show_(s.show, conv),
      writer_(s_.show ? std::unique_ptr<value_writer>(std::make_unique<show_writer>(out, value_, show_, s.value.utf8))
                      : std::make_unique<record_writer>(out, value_)),
      framer_(s.framing, *writer_, rep), data_writer_(std::make_unique<record_writer>(framer_.data(), value_)),
      // With --show a variable record has no data to frame.
      values_(s_.framed && !s_.show ? data_writer_.get() : writer_.get()),
      // Without --show every writer is a record_writer.
      records_(s_.show ? nullptr : static_cast<record_writer *>(values_)), whole_(s_.whole()),
      whole_records_(whole_ && !s_.framed), pad_(whole_ ? s_.fixed : !s_.fields->empty()),
      in_place_(records_ != nullptr && !s.value.utf8 && !pad_),
      every_in_place_(in_place_ && s.value.width.width > 0 && s.value.width.width <= value_formatter::HANDED_WIDTH),
      width_(s.value.width.width), max_record_(s_.max_record), own_end_(s_.own_end()),
      end_(s_.end_of({})), blank_(s.value.encoding->blank), names_(s.report.labels)
{
    pad_blank_ = whole_ ? ' ' : blank_;
    for (const std::string &label : s.report.labels)
        labels_.push_back(label + ": ");
    if (s_.placed != nullptr)
        walk_ = std::make_unique<record_walk>(s_.placed->cb, s_.placed->chosen, s.value.encoding->ebcdic);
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
    value_.values_of(file);
    if (whole_records_ && !header) {
        // The one loop of whole values, made twice: where every result
        // goes in place the compiler drops the tests of each value that
        // choose where (631.1 to 616.1 instructions a record).
        if (every_in_place_)
            whole_records<true>(file, line, found, bytes);
        else
            whole_records<false>(file, line, found, bytes);
    } else {
        for (const found_record &f : found.records()) {
            if (header)
                header_record(file, line, found.in(f, bytes));
            else
                format_record(file, line, found.in(f, bytes));
            line += f.numbered;
        }
    }
    end_chunk();
}

// The records of a chunk whose values are formatted whole, each written by
// itself: the loop that most records go through.  A record that the reader
// marked (a piece of one over the limit, one cut short) goes the way of
// every other record.
template <bool every_in_place>
void formatter::whole_records(const std::string &file, uint64_t line, const found_records &found,
                              std::string_view bytes)
{
    // The place of each value, made once: a record moves its line on.
    value_place p{file, line, {}, 0};
    for (const found_record &f : found.records()) {
        if (f.marked == 0) [[likely]] {
            const char *value = bytes.data() + f.value_at;
            whole_record<every_in_place>(p, {value, f.value_length}, {value + f.value_length, f.end_length});
            p.line++;  // a record with nothing more to it is a whole one
        } else {
            format_record(file, p.line, found.in(f, bytes));
            p.line += f.numbered;
        }
    }
}

void formatter::format_record(const std::string &file, uint64_t line, const record &r)
{
    if (!no_columns_.empty())
        report_.copied(r.value.size() + r.end.size(), !r.over_limit || r.first_piece ? 1 : 0);
    if (walk_ && !r.unframed && !r.over_limit)
        place_items(r);
    if (!s_.framed) {
        record_at(file, line, r);
    } else if (framer_.begin(file, line, r, walk_ ? &placed_fields_ : nullptr)) {
        record_at(file, line, r);
        framer_.end(file, line, r);
    }
}

// A record whose value is formatted whole, with nothing more to it than
// its bytes (a record the reader marked goes through record_at()).  Inlined
// into the loop of the records: the path of most records.
template <bool every_in_place>
[[gnu::always_inline]] inline void formatter::whole_record(const value_place &p, std::string_view value,
                                                           std::string_view end)
{
    if (value.size() > max_record_) [[unlikely]] {
        over_limit(p.file, p.line, {value, end});
        return;
    }
    report_.value_read(value.size() + end.size());
    whole_value<every_in_place>(p, value, own_end_ ? end : end_);
}

// The value of a record formatted whole, and the line end after it.
template <bool every_in_place>
[[gnu::always_inline]] inline void formatter::whole_value(const value_place &p, std::string_view value,
                                                          std::string_view end)
{
    if (format_value<every_in_place>(p, value, value, false))
        records_->placed_end(end);
    else
        copy_bytes(end);
    report_.value_written();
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

void formatter::record_at(const std::string &file, uint64_t line, const record &r)
{
    if (r.over_limit || r.value.size() > s_.max_record) {
        over_limit(file, line, r);
        return;
    }
    report_.value_read(r.value.size() + r.end.size());
    if (s_.separator != 0) {
        csv_fields({file, line, "", 0}, r);
        return;
    }
    // A short last record too short for a field is that field's error.
    const std::vector<byte_field> &fields = *s_.fields;
    const bool fields_fit =
        fields.empty() || (walk_ ? placed_ok_ : r.value.size() >= fields.back().start + fields.back().length);
    if (r.cut_short && fields_fit)
        report_.error(file, line, "the last record is " + std::to_string(r.value.size()) +
                                      " bytes, short of the record length " + std::to_string(s_.record_length) +
                                      (fields.empty() ? "; formatted as it is" : "; its fields are formatted"));
    if (!fields.empty()) {
        byte_fields({file, line, "", 0}, r);
        return;
    }
    whole_value<false>({file, line, {}, 0}, r.value, s_.end_of(r.end));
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

// A record over the limit, as it comes: in pieces (or whole, when it fit
// the reader's buffer).  Copied unchanged, never held whole.
void formatter::over_limit(const std::string &file, uint64_t line, const record &r)
{
    const bool first = !r.over_limit || r.first_piece;
    const bool last = !r.over_limit || r.last_piece;
    if (first) {
        report_.value_read(0);
        report_.error(file, line, "the record is longer than " + std::to_string(static_cast<int32_t>(s_.max_record)) +
                                      " bytes (--max-record-length); copied unchanged");
        values_->over_limit(line, static_cast<int32_t>(s_.max_record));
    }
    report_.more_bytes_read(r.value.size() + r.end.size());
    copy_bytes(r.value);
    if (last) {
        copy_bytes(s_.end_of(r.end));
        report_.value_written();
    }
}

void formatter::csv_fields(const value_place &record_place, const record &r)
{
    const std::string_view end = s_.end_of(r.end);
    split_csv_fields(r.value, s_.separator, fields_);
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
                          names_[missing->second] + "; written unchanged");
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
    const std::string_view end = s_.end_of(r.end);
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
    const std::vector<byte_field> &fields = *s_.fields;
    const byte_field &last = fields.back();
    if (r.value.size() < last.start + last.length) {
        const auto short_of = std::find_if(fields.begin(), fields.end(), [&](const byte_field &f) {
            return r.value.size() < f.start + f.length;
        });
        const size_t i = static_cast<size_t>(short_of - fields.begin());
        report_.error(record_place.file, record_place.line,
                      "the record is " + std::to_string(r.value.size()) + " bytes, too short for " +
                          (s_.named ? "" : "the ") + names_[i] + (s_.named ? " (" + field_range(fields[i]) + ")" : "") +
                          "; written unchanged");
        write_unchanged(record_place, r.value, end);
        return;
    }
    for (size_t i = 0; i < fields.size(); i++)
        values_chosen_.push_back({fields[i].start, fields[i].length, i, false, csv_fault::none});
    format_values(record_place.file, record_place.line, r, end, values_chosen_.data(), values_chosen_.size());
}

// Formats the chosen fields of a record, in record order, each in its
// place; the bytes between them are copied.  A CSV field is quoted again
// when it was; a fixed field is padded with the record's blank to its width.
void formatter::format_values(const std::string &file, uint64_t line, const record &r, std::string_view end,
                              const chosen_value *chosen, size_t count)
{
    size_t copied = 0;  // bytes of the value written
    for (const chosen_value &f : std::span(chosen, count)) {
        const value_place p{file, line, labels_[f.tally], f.tally};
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
        format_value<false>(p, raw, data, f.quoted);
    }
    if (copied < r.value.size())
        copy_bytes(r.value.substr(copied));
    copy_bytes(end);
    report_.value_written();
}

// One value through the module, `data` (`raw` as the record holds it, a
// quoted CSV field unquoted), and its result written: where the records'
// writer takes it as it is, in place (the module handed room in the output
// for its field); else by the writer, quoted again or padded (a whole
// value with --fixed with blanks, 20, to the width).  A value that
// cannot be formatted is written as it came.  True when the result went in
// place, with room for a line end after it.  `every_in_place`: every
// result of the run goes in place (every_in_place_), known to the compiler.
template <bool every_in_place>
[[gnu::always_inline]] inline bool formatter::format_value(const value_place &p, std::string_view raw,
                                                           std::string_view data, bool quoted)
{
    std::string_view input = data;
    // In place, no value is converted from UTF-8 (only a long one is refused).
    if (every_in_place ? data.size() > MAX_VALUE : value_.converts(data)) [[unlikely]] {
        std::string_view converted;
        if (!value_.converted(p, data, converted)) {
            values_->unchanged(p, raw, data);
            return false;
        }
        input = converted;
    }
    // In place every value has the width of --width, and is handed a field
    // of that width.
    const int32_t width = every_in_place ? width_ : value_.width_of(input);
    const int32_t handed = every_in_place ? width : value_formatter::handed_length(width, input);
    const bool in_place = every_in_place || (in_place_ && !quoted && handed <= value_formatter::HANDED_WIDTH);
    const int32_t length = value_.run(p, input, width, in_place ? records_->room_for(handed) : value_.own_field(handed));
    if (length < 0) [[unlikely]] {
        values_->unchanged(p, raw, data);
        return false;
    }
    if (!in_place) {
        write_result(p, {input, data, value_.field(length), quoted, pad_ ? static_cast<uint64_t>(width - length) : 0,
                         pad_blank_});
        return false;
    }
    records_->placed(length);
    return true;
}

// A result the module wrote into the value formatter's own field, to the
// writer: out of the loop of the records, where most results go in place.
void formatter::write_result(const value_place &p, const formatted_value &v)
{
    if (records_ != nullptr)
        records_->result(p, v);
    else
        values_->result(p, v);
}

// A record whose values are not formatted, as it came.
void formatter::write_unchanged(const value_place &, std::string_view raw, std::string_view end)
{
    copy_bytes(raw);
    copy_bytes(end);
    report_.value_written();
}
