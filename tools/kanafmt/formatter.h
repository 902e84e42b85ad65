// The layout of a record: its value, or each chosen field of it (a CSV or
// TSV column, a fixed byte range), handed to the value formatter and its
// result written back in its place, a CSV field quoted again when it was,
// a fixed field padded to its width; every other byte of the record is
// copied.  With --show, one line per value instead.  A record over
// --max-record-length is copied through as it comes, a piece at a time.
// Counts, warnings and data errors go to the report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin_module.h"
#include "tools/kanafmt/copybook.h"
#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/show.h"
#include "tools/kanafmt/value.h"
#include "tools/kanafmt/variable_records.h"
#include "tools/kanafmt/writer.h"

struct record;
class converter;
class output;
class report;

class formatter {
public:
    // `s`: the settings of the run (settings_of()).
    formatter(const settings &s, standin::format_function format, converter &conv, output &out, report &rep);

    // The CSV or TSV columns (0-based) to format in the records of the input
    // that follow, as columns_of_input() found them; `why`: why it found
    // none, reported with the header.
    void begin_input(const std::vector<size_t> &columns, const std::string &why);

    // Formats the records `found` in `bytes`, the first of them record
    // `line` of `file`, and queues their output: one record written for
    // every record read, errors included.  `header`: they are the header,
    // written as it came.
    void format_records(const std::string &file, uint64_t line, const found_records &found, std::string_view bytes,
                        bool header);


    // Writes the header, record `line` of `file`, as it came.
    void header_record(const std::string &file, uint64_t line, const record &r);

    // After the records of a chunk: the output may be written, and the
    // buffers a far longer value than most has left large go.
    void end_chunk();

private:
    // A field to format in the record at hand.
    struct chosen_value {
        size_t start;
        size_t length;
        size_t tally;  // its place among the choices, in messages and the report
        bool quoted;
        csv_fault fault;
    };

    void format_record(const std::string &file, uint64_t line, const record &r);
    template <bool every_in_place>
    void whole_records(const std::string &file, uint64_t line, const found_records &found, std::string_view bytes);
    template <bool every_in_place>
    void whole_record(const value_place &p, std::string_view value, std::string_view end);
    template <bool every_in_place>
    void whole_value(const value_place &p, std::string_view value, std::string_view end);
    void place_items(const record &r);
    void record_at(const std::string &file, uint64_t line, const record &r);
    void over_limit(const std::string &file, uint64_t line, const record &r);
    void csv_fields(const value_place &p, const record &r);
    void byte_fields(const value_place &p, const record &r);
    void format_values(const std::string &file, uint64_t line, const record &r, std::string_view end,
                       const chosen_value *chosen, size_t count);
    template <bool every_in_place>
    bool format_value(const value_place &p, std::string_view raw, std::string_view data, bool quoted);
    void write_unchanged(const value_place &p, std::string_view raw, std::string_view end);

    const record_settings &s_;
    output &out_;
    report &report_;
    value_formatter value_;
    show_line show_;
    // The writer of the run, and with variable records the one of each
    // record's data, which the framer writes with its descriptor.
    std::unique_ptr<value_writer> writer_;
    record_framer framer_;
    std::unique_ptr<value_writer> data_writer_;
    value_writer *values_;  // where the values of a record go
    record_writer *records_;  // the same writer, when it writes records: called directly

    // To values_: a direct call that inlines when it writes records (the
    // copy forced inline, 764 to 752 instructions a record).
    [[gnu::always_inline]] void copy_bytes(std::string_view bytes)
    {
        if (records_ != nullptr)
            records_->copy(bytes);
        else
            values_->copy(bytes);
    }
    [[gnu::noinline]] void write_result(const value_place &p, const formatted_value &v);
    bool whole_;              // the values are whole records: no fields
    bool whole_records_;      // and each is written by itself, not framed
    bool pad_;                // results are padded to the width: --fixed, or fixed fields
    bool in_place_;           // results go to the records' output as the module writes them
    bool every_in_place_;     // every whole value's does: the width holds each field
    int32_t width_;           // --width
    size_t max_record_;       // of the settings, at hand in the loop of whole values
    bool own_end_;            // a record ends with its own line end (the settings' end_of())
    std::string_view end_;    // or with this one
    char pad_blank_;          // with the record's blank (fields), or 20 (--fixed)
    char blank_;              // the record's blank, for fixed fields
    const std::vector<std::string> &names_;  // of the chosen fields, by choice, as the report names them
    std::vector<std::string> labels_;  // "column 2: ", by choice
    std::vector<std::pair<size_t, size_t>> chosen_;  // CSV: column, choice; by column
    std::string no_columns_;  // why the input has no columns to format
    std::vector<csv_field> fields_;
    std::vector<chosen_value> values_chosen_;
    // A copybook's items that each record's counts place: in the record at
    // hand where placed_ok_ (as fields too, for the framer), or why not.
    std::unique_ptr<record_walk> walk_;
    std::vector<placed_item> placed_;
    std::vector<byte_field> placed_fields_;
    bool placed_ok_ = false;
    std::string placed_why_;
    std::string data_;
};
