// Syllable segmentation: how many katakana units at one position of the input
// belong together, judged by byte classes alone.
#pragma once

#include <cstdint>

#include "kana/kana_table.h"

// Examines the unit at input[position] with `remaining` bytes (at least 1) left
// before the scan limit, and asks the host for SETTING_DBCS and
// SETTING_DBCS_TYPE at every call.  Returns
//   -1  pass the byte at the position through unchanged,
//    1, 2 or 3  a syllable of that many units.
// A result of 2 or 3 always fits before the scan limit; 1 may not in EUC-JP
// when a lone byte is left.  No byte at or beyond the scan limit is read.
int32_t kana_unit_count(const kana_table *table, const uint8_t *input, int32_t position,
                        int32_t remaining);
