// Which fields of a record kanafmt formats: columns of a CSV or TSV record
// (--column, by number or, with --header, by name) or byte ranges of a
// fixed layout (--field START:LENGTH).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One entry of --column: a 1-based number, or a name from the header.
struct column_choice {
    size_t number = 0;  // 0: by name
    std::string name;
};

// One --field: `length` bytes from byte `start` (0-based) of the record.
struct byte_field {
    size_t start = 0;
    size_t length = 0;
};

// --column LIST: comma-separated numbers and names.  False, with the
// reason, when the list is empty or holds an empty entry or the number 0.
bool parse_columns(std::string_view list, std::vector<column_choice> &columns, std::string &why);

// --field START:LENGTH, both from 1.  False, with the reason, otherwise.
bool parse_field(std::string_view text, byte_field &field, std::string &why);

// Puts the fields in record order; false, with the reason, when two overlap.
bool order_fields(std::vector<byte_field> &fields, std::string &why);

// How a chosen field is named in messages and in the report.
std::string column_label(const column_choice &c);
std::string field_label(const byte_field &f);
std::string field_range(const byte_field &f);  // START:LENGTH, as it was given

// The 0-based column of each choice, given the fields of the header (their
// data, unquoted): numbers as they are, names looked up.  False, with the
// reason, when a name is not in the header.
bool resolve_columns(const std::vector<column_choice> &columns, const std::vector<std::string> &header,
                     std::vector<size_t> &resolved, std::string &why);

struct options;

// How choice `i` of --column or --field is named in messages and in the
// report: "column 2", "column kana", "field 5:8".
std::string chosen_label(const options &o, size_t i);

// The 0-based columns to format in the records of one input, for --csv and
// --tsv: the numbers of --column, and with --header the names looked up in
// `header`, the value of the input's first record.  False, with the reason,
// when a name is not there.
bool columns_of_input(const options &o, std::string_view header, std::vector<size_t> &columns,
                      std::string &why);
