// Syllable lookup: the straight walk over the rows.
#include "kana/kana_lookup.h"

int32_t kana_lookup(int32_t encoding, int32_t count, const uint8_t *key, const kana_table *table)
{
    const int32_t w = table->unit_width;
    int32_t found = -1;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        const uint8_t *p = table->entries[r];
        // Short-circuiting leaves key[1] unread unless the type is EUC, so elsewhere one byte can
        // do for one unit.
        if (key[0] != p[0] || (encoding == DBCS_TYPE_EUC && key[1] != p[1]))
            continue;
        if (count == 1) {
            if (p[w] == 0)
                return r;
        } else if (count == 2) {
            // With w = 2, compares byte 3 and needs byte 4 zero, which rejects three-unit rows.
            if (key[2 * w - 1] == p[2 * w - 1] && p[2 * w] == 0)
                found = r;
        } else if (count == 3) {
            // No end test: a NUL third kana byte also matches a two-unit row.
            if (key[3 * w - 1] == p[3 * w - 1] && key[2 * w - 1] == p[2 * w - 1])
                found = r;
        }
    }
    return found;
}
