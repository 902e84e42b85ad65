// Full-width katakana folded to half-width katakana (the katakana of
// JIS X 0201), the form the $KANA format reads.
//
// Input and output are UTF-8.  Every full-width character that has a
// half-width form is replaced by it: ガ becomes ｶﾞ, パ ﾊﾟ, ヴ ｳﾞ, ー ｰ, the
// small kana their small half-width forms, and 。「」、・ the half-width
// punctuation of JIS X 0201; the voiced and semi-voiced sound marks (the
// combining U+3099 and U+309A as well as the spacing U+309B and U+309C)
// become ﾞ and ﾟ.  Everything else, invalid UTF-8 included, is copied
// unchanged, so the fold never fails and never drops a byte.  ヮ ヰ ヱ ヵ ヶ
// ヸ ヹ have no half-width form and stay as they are.
#pragma once

#include <string>
#include <string_view>

// Returns the folded text.
std::string fold_to_halfwidth(std::string_view utf8);

// Appends the folded text to `out` (for callers that reuse one buffer).
void fold_to_halfwidth_append(std::string_view utf8, std::string &out);

// True when `utf8` holds a full-width katakana (or the long-vowel mark ー)
// that the fold turns half-width; the punctuation and the sound marks alone
// do not count.
bool holds_foldable_katakana(std::string_view utf8);
