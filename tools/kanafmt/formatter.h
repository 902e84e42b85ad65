// One record through the module: its value, or each chosen field of it (a
// CSV or TSV column, a fixed byte range), converted from UTF-8 when asked,
// formatted by $KANA at its width and written back in its place; every
// other byte of the record is copied.  With --show, one line per value
// instead.  A record over --max-record-length is copied through as it
// comes, a piece at a time.  Counts, warnings and data errors go to the
// report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin_module.h"
#include "tools/kanafmt/csv.h"

struct options;
struct record;
class converter;
class output;
class report;

class formatter {
public:
    formatter(const options &o, standin::format_function format, converter &conv, output &out,
              report &rep);

    // The CSV or TSV columns (0-based) to format in the records of the input
    // that follow, as columns_of_input() found them; `why`: why it found
    // none, reported with the header.
    void begin_input(const std::vector<size_t> &columns, const std::string &why);

    // Formats record `line` of `file` and queues its output: one record
    // written for every record read, errors included.
    void format_record(const std::string &file, uint64_t line, const record &r);

    // Writes the header, record `line` of `file`, as it came.
    void header_record(const std::string &file, uint64_t line, const record &r);

private:
    // A value or field on its way through the module.
    struct piece {
        const std::string &file;
        uint64_t line;
        std::string prefix;  // "column 2: " in messages, "" for a whole value
        size_t tally;        // where the report counts it
    };

    void record_at(const std::string &file, uint64_t line, const record &r);
    void over_limit(const std::string &file, uint64_t line, const record &r);
    void whole_value(const piece &p, std::string_view raw, std::string_view end);
    void csv_fields(const piece &p, const record &r);
    void byte_fields(const piece &p, const record &r);
    void format_fields(const piece &record_piece, const record &r, std::string_view end);
    bool to_encoding(const piece &p, std::string_view raw, std::string_view &input);
    int32_t run(const piece &p, std::string_view input, int32_t width);
    // One call at `width` into a field of `field_length` bytes.
    int32_t call(std::string_view input, int32_t width, int32_t field_length, std::vector<uint8_t> &field);
    bool cut_by_width(std::string_view input, int32_t width, std::string_view result);
    void append_result(const piece &p, std::string_view result, std::string &out);
    void show(uint64_t line, std::string_view value, bool value_utf8, std::string_view result, bool result_utf8);
    void write_unchanged(std::string_view raw, std::string_view end);
    void show_bytes(std::string_view bytes, bool result, std::string &out);
    static void append_hex(std::string_view bytes, std::string &out);
    std::string_view end_of(const record &r) const;

    const options &o_;
    standin::format_function format_;
    converter &conv_;
    output &out_;
    report &report_;
    std::string_view blank_;  // the record's blank, for fixed fields
    std::vector<std::pair<size_t, size_t>> chosen_;  // CSV: column, choice; by column
    std::string no_columns_;  // why the input has no columns to format
    // A field to format in the record at hand.
    struct chosen_field {
        size_t start;
        size_t length;
        size_t tally;  // its place among the choices, in messages and the report
        bool quoted;
        csv_fault fault;
    };

    std::vector<csv_field> fields_;
    std::vector<chosen_field> chosen_fields_;
    std::vector<uint8_t> field_;
    std::vector<uint8_t> whole_;
    std::string folded_;
    std::string encoded_;
    std::string data_;
    std::string converted_;
};
