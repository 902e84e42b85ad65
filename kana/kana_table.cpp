// The checks on the syllable table's data.
#include "kana/kana_table.h"

namespace {

// Invariants the segmentation, lookup and format code rely on.
constexpr bool units_in_katakana_range()
{
    for (const kana_row &row : kana_syllables)
        for (int32_t u = 0; u < kana_row_units(row); u++)
            if (row.jis[u] < 0xA6 || row.jis[u] > 0xDF)
                return false;
    return true;
}

// The units stand first in a row, with nothing after the first 0.
constexpr bool units_without_gaps()
{
    for (const kana_row &row : kana_syllables)
        for (int32_t u = kana_row_units(row); u < 3; u++)
            if (row.jis[u] != 0)
                return false;
    return true;
}

// Capital letters, and the hyphen-minus only as the whole romaji of row 155.
constexpr bool romaji_letters()
{
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        for (int32_t i = 0; i < 4 && kana_syllables[r].romaji[i] != 0; i++) {
            char c = kana_syllables[r].romaji[i];
            bool hyphen = r == 155 && i == 0 && c == '-';
            if (!hyphen && (c < 'A' || c > 'Z'))
                return false;
        }
    return true;
}

constexpr int32_t rows_with_units(int32_t n)
{
    int32_t count = 0;
    for (const kana_row &row : kana_syllables)
        count += kana_row_units(row) == n;
    return count;
}

constexpr int32_t rows_with_romaji_length(int32_t n)
{
    int32_t count = 0;
    for (const kana_row &row : kana_syllables) {
        int32_t length = 0;
        while (length < 4 && row.romaji[length] != 0)
            length++;
        count += length == n;
    }
    return count;
}

// In slot r of a byte table of unit width w, the byte at n * w (n the row's
// units) is NUL and none before it is.
template <int32_t Width>
constexpr bool nul_right_after_last_unit(const uint8_t (&table)[KANA_ROW_COUNT][Width], int32_t w)
{
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        int32_t end = kana_row_units(kana_syllables[r]) * w;
        if (end >= Width || table[r][end] != 0)
            return false;
        for (int32_t i = 0; i < end; i++)
            if (table[r][i] == 0)
                return false;
    }
    return true;
}

static_assert(units_in_katakana_range() && units_without_gaps());
static_assert(romaji_letters());
static_assert(rows_with_units(1) == 64 && rows_with_units(2) == 67 && rows_with_units(3) == 25);
static_assert(rows_with_romaji_length(1) == 7 && rows_with_romaji_length(2) == 91 &&
              rows_with_romaji_length(3) == 58);
static_assert(rows_with_romaji_length(0) == 0 && kana_romaji[155][0] == '-');
static_assert(nul_right_after_last_unit(kana_bytes_sjis, 1));
static_assert(nul_right_after_last_unit(kana_bytes_euc, 2));
static_assert(nul_right_after_last_unit(kana_bytes_ebcdic, 1));
static_assert(kana_bytes_ebcdic[0][0] == 0x9E && kana_bytes_ebcdic[0][1] == 0xBF &&
              kana_bytes_ebcdic[0][2] == 0x53 && kana_bytes_ebcdic[155][0] == 0x58);

}  // namespace
