// Which fields of a record kanafmt formats: columns of a CSV or TSV record
// (--column, by number or, with --header, by name) or byte ranges of a
// fixed layout (--field START:LENGTH).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kanafmt/options.h"

// How a chosen field is named in messages and in the report.
std::string column_label(const column_choice &c);
std::string field_label(const byte_field &f);

// The 0-based column of each choice, given the fields of the header (their
// data, unquoted): numbers as they are, names looked up.  False, with the
// reason, when a name is not in the header.
bool resolve_columns(const std::vector<column_choice> &columns, const std::vector<std::string> &header,
                     std::vector<size_t> &resolved, std::string &why);

// How choice `i` of --column or --field is named in messages and in the
// report: "column 2", "column kana", "field 5:8".
std::string chosen_label(const options &o, size_t i);

// The 0-based columns to format in the records of one input, for --csv and
// --tsv: the numbers of --column, and with --header the names looked up in
// `header`, the value of the input's first record.  False, with the reason,
// when a name is not there.
bool columns_of_input(const options &o, std::string_view header, std::vector<size_t> &columns,
                      std::string &why);
