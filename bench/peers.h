// The tools a user would pick instead of the module, each set up once and
// then called once per value, as the module is.
//
//   kakasi  libkakasi with -ka -isjis -osjis: half-width katakana to romaji,
//           Shift-JIS in and out; kakasi_do per value, its result freed.
//   ICU     the transliterator "Halfwidth-Fullwidth; Katakana-Latin;
//           Any-Upper"; per value the Shift-JIS bytes are converted to UTF-16,
//           transliterated and converted back.
// Each is compiled in only when its development package is installed.
#pragma once

#include <string>

namespace peers {

bool have_kakasi();
bool kakasi_open(std::string &error);
// Converts one NUL-terminated Shift-JIS value; returns the result's length.
size_t kakasi_value(char *value);
// The result for one value, for a look by eye.
std::string kakasi_text(const std::string &value);

bool have_icu();
bool icu_open(std::string &error);
// Converts one Shift-JIS value into `out`; returns the result's length.
size_t icu_value(const std::string &value, std::string &out);

}  // namespace peers
