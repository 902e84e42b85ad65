// A copybook's source as its data description entries are read: program
// text in fixed format (the sequence area in columns 1-6, the indicator in
// 7, columns 73-80 ignored; * and / comment lines, - continuing a literal)
// or in free format, where a line's text plainly begins in the sequence
// area; an inline comment (*>) ends its line.  The text is cut into words,
// literals and separator periods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class token_kind { word, literal, period };

struct token {
    token_kind kind;
    std::string text;  // a word in capitals; a literal as written
    int line;          // of the source, from 1
};

// The tokens of `source`, read from `file`; false, with the reason
// ("FILE:LINE: what"), when a continuation line continues nothing.
bool copybook_tokens(const std::string &file, std::string_view source, std::vector<token> &tokens, std::string &why);

// `s` in capitals: COBOL's words are the same in either case.
std::string upper_case(std::string_view s);

// A user-defined word of COBOL: letters, digits, hyphens and underscores,
// neither beginning nor ending with a hyphen, with at least one letter.
bool is_data_name(std::string_view w);
