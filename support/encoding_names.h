// The names of the three encodings (kana_encoding, host/host.h), as kanafmt
// and the benchmarks write and read them.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

// "Shift-JIS", "EUC-JP" or "EBCDIC": the name in messages and reports.
const char *encoding_name(kana_encoding e);

// "sjis", "euc-jp" or "ebcdic": the name on a command line or in a file name.
const char *encoding_option(kana_encoding e);

// The encoding a command-line name stands for, in any mix of upper and lower
// case: one of the names encoding_option_names() lists.  False for any other
// name.
bool encoding_of_option(std::string_view name, kana_encoding *e);

// Every name encoding_of_option() takes for `e`, separated by ", ", its
// encoding_option() first.
std::string encoding_option_names(kana_encoding e);
