// Which fields of a record kanafmt formats: columns of a CSV or TSV record
// (--column, by number or, with --header, by name) or byte ranges of a
// fixed layout (--field START:LENGTH).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kanafmt/options.h"

class converter;

// How a chosen field is named in messages and in the report.
std::string column_label(const column_choice &c);
std::string field_label(const byte_field &f);

// The 0-based column of each choice, given the fields of the header (their
// data, unquoted): numbers as they are, names looked up.  False, with none
// and the reason, when a name is not in the header or names two of its
// columns; `shown` gives a name of the header as the reason spells it.
bool resolve_columns(const std::vector<column_choice> &columns, const std::vector<std::string> &header,
                     const std::function<std::string(const std::string &)> &shown,
                     std::vector<size_t> &resolved, std::string &why);

// How choice `i` of --column or --field is named in messages and in the
// report: "column 2", "column kana", "field 5:8".
std::string chosen_label(const options &o, size_t i);

// The 0-based columns to format in the records of one input, for --csv and
// --tsv: the numbers of --column, and with --header the names looked up in
// `header`, the value of the input's first record.  False, with none and
// the reason, when a name is not there or is there twice; the reason
// names the header's first columns, in UTF-8 through `conv`.
// What the columns of a CSV or TSV input are chosen by.
struct column_settings {
    char separator = 0;
    bool header = false;  // the first record names the columns
    bool utf8 = false;    // the header's names are UTF-8
    const std::vector<column_choice> *columns = nullptr;  // --column, by number or by name
};

bool columns_of_input(const column_settings &o, std::string_view header, converter &conv,
                      std::vector<size_t> &columns, std::string &why);
