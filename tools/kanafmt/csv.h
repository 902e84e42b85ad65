// CSV (RFC 4180) and TSV, one state machine for both: where a record ends
// and where its fields lie, with the bytes kept as they came.
//
// A field that begins with a double quote is quoted: it runs to the next
// quote that is not doubled, and holds separators and line ends as data.
// Records end at a line feed outside quotes (LF or CRLF).  Anything else is
// taken as data, as readers of real exports do: a quote inside an unquoted
// field is a quote.  Two faults make a field malformed: bytes after its
// closing quote (`"ab"c`), and a quote that is still open at the end of
// the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kanafmt/record_reader.h"

enum class csv_fault : uint8_t {
    none,
    after_closing_quote,  // bytes between the closing quote and the separator
    still_open,           // the quote is still open at the end of the input
};

// One field of a record: its bytes within the record's value, quotes
// included.
struct csv_field {
    size_t start;
    size_t length;
    bool quoted;
    csv_fault fault;
};

// The records of a CSV (separator ',') or TSV ('\t') input.
std::unique_ptr<record_splitter> make_csv_splitter(char separator);

// The fields of a record's value (its bytes without the line end), into
// `fields`; an empty value is one empty field.
void split_csv_fields(std::string_view value, char separator, std::vector<csv_field> &fields);

// The data of a quoted field (its bytes with the quotes), doubled quotes
// made single, into `out`.
void csv_unquote(std::string_view quoted, std::string &out);

// `data` as a quoted field, appended to `out`.
void csv_quote_append(std::string_view data, std::string &out);
