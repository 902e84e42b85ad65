// Syllable lookup: the row of the table that holds a syllable.
#pragma once

#include <cstdint>

#include "kana/kana_table.h"

// Finds the row for the `count` units (count * unit_width bytes) at `key`.
// `encoding` is the SETTING_DBCS_TYPE value of the call: DBCS_TYPE_EUC compares
// the first unit on both its bytes, any other value on one; of later units only
// the kana byte is compared.  A one-unit syllable takes the first matching row,
// a two- or three-unit syllable the last; the result is the row a walk over
// the table's entries in row order finds.  Returns the row, or -1 when no row
// matches or `count` is not 1 to 3.  `table` is one that kana_table_build
// filled.
int32_t kana_lookup(int32_t encoding, int32_t count, const uint8_t *key, const kana_table *table);
