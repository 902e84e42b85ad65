// Syllable lookup: the row of the table that holds a syllable.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_encoding.h"
#include "kana/kana_table.h"

// The lookup through an index built at compile time: the rows kana_lookup
// finds in the table of each encoding.
//
// The index works on unit codes: the code of a unit is its JIS X 0201 byte
// less A0 (6 to 63 for the bytes A6 to DF of the rows), 0 for NUL and
// CODE_NONE for any byte that is no unit of a row.  Every byte a row slot
// holds at a kana-byte offset is a unit of a row or NUL, and each encoding's
// units are a one-to-one image of the JIS X 0201 bytes, so "key byte equals
// slot byte" is "key code equals row code" in every encoding: one map per
// encoding turns key bytes into codes, and tables shared by all encodings
// hold the row the walk would find for each combination of codes:
//
//   count 1: the first row of one unit with code c1;
//   count 2: the last row whose first two codes are c1 c2 and that has at
//            most two units (a row of one unit has c2 = 0, so a NUL key byte
//            finds it, as it does in the walk);
//   count 3: for c3 = 0 the same rows as count 2 (a shorter row has NUL
//            there), otherwise the last row of three units c1 c2 c3, found
//            through the few pairs c1 c2 that begin a row of three.
//
// In EUC-JP the first unit also compares its first byte, which is SS2 in
// every row.  Entries hold the row plus 1, so that 0 means "no row".
//
// Measured with bench/bench_lookup.cpp (g++ 12 -O3, ns per lookup with about
// 1.9 ns of call and loop, hits and misses): the walk took 98-123 for one unit
// and 140-159 for two or three in every encoding; the index takes 3.5-3.8 for
// one unit, 3.8-4.1 for two and 4.4-4.9 for three.
inline constexpr int32_t KANA_MAX_PREFIXES = 8;

struct kana_lookup_index {
    uint8_t one[KANA_CODES];                // row + 1 for one unit
    uint8_t two[KANA_CODES][KANA_CODES];         // row + 1 for two units, and three ending in NUL
    uint8_t prefix[KANA_CODES][KANA_CODES];      // 1 + which `three` block holds rows starting c1 c2
    uint8_t three[KANA_MAX_PREFIXES + 1][KANA_CODES];  // row + 1 for three units; block 0 empty
    int32_t prefixes;
};

// Finds the row for the `count` units (count * unit_width bytes) at `key`:
// a straight walk over the table's entries in row order.  `encoding` is the
// lookup's encoding of the call, as the format routine's first answer gave
// it: EUC-JP compares the first unit on both its bytes, the others on one;
// of later units only the kana byte is compared.  A one-unit syllable takes the first matching row, a two-
// or three-unit syllable the last.  Returns the row, or -1 when no row
// matches or `count` is not 1 to 3.
//
// This is the lookup's one definition: the index below is derived from it
// at compile time, and the format loop reads the same rows through the
// one-step tables of kana_syllable.h, derived from the index.  The loop
// walks only where the host's answers within one call leave the encoding
// and the table apart.
constexpr int32_t kana_lookup(kana_encoding encoding, int32_t count, const uint8_t *key,
                              const kana_table *table)
{
    const int32_t w = table->unit_width;
    const bool euc = encoding == kana_encoding::euc_jp;
    int32_t found = -1;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        const uint8_t *p = table->entries[r];
        if (key[0] != p[0] || (euc && key[1] != p[1]))
            continue;
        if (count == 1) {
            if (p[w] == 0)
                return r;
        } else if (count == 2) {
            if (key[2 * w - 1] == p[2 * w - 1] && p[2 * w] == 0)
                found = r;
        } else if (count == 3) {
            if (key[3 * w - 1] == p[3 * w - 1] && key[2 * w - 1] == p[2 * w - 1])
                found = r;
        }
    }
    return found;
}

// The index holds what kana_lookup finds in the Shift-JIS table for the
// units of every combination of codes; the pairs that begin a row of three
// units get a block of thirds.  Keys whose first or second unit stands at
// that place in no row find no row, and are not walked: that keeps the
// derivation within the compilers' limits on constant evaluation.
constexpr kana_lookup_index kana_derive_index()
{
    kana_lookup_index x{};
    kana_table table{};
    kana_table_build(&table, kana_encoding::sjis);
    const kana_table *view = &table;
    auto unit = [](int32_t code) { return static_cast<uint8_t>(code == 0 ? 0 : 0xA0 + code); };
    bool first[KANA_CODES] = {};
    bool second[KANA_CODES] = {};
    second[0] = true;  // a row of one unit
    for (const kana_row &row : kana_syllables) {
        first[kana_code_of_jis(row.jis[0])] = true;
        if (kana_row_units(row) > 1)
            second[kana_code_of_jis(row.jis[1])] = true;
    }
    for (int32_t c1 = 0; c1 < KANA_CODES; c1++) {
        if (!first[c1])
            continue;
        const uint8_t one[1] = {unit(c1)};
        x.one[c1] = static_cast<uint8_t>(kana_lookup(kana_encoding::sjis, 1, one, view) + 1);
        for (int32_t c2 = 0; c2 < KANA_CODES; c2++) {
            if (!second[c2])
                continue;
            const uint8_t two[2] = {unit(c1), unit(c2)};
            x.two[c1][c2] = static_cast<uint8_t>(kana_lookup(kana_encoding::sjis, 2, two, view) + 1);
        }
    }
    for (const kana_row &row : kana_syllables) {
        if (kana_row_units(row) != 3)
            continue;
        const uint8_t c1 = kana_code_of_jis(row.jis[0]);
        const uint8_t c2 = kana_code_of_jis(row.jis[1]);
        if (x.prefix[c1][c2] != 0)
            continue;
        x.prefix[c1][c2] = static_cast<uint8_t>(++x.prefixes);
        if (x.prefixes > KANA_MAX_PREFIXES)
            return x;
        for (int32_t c3 = 1; c3 < KANA_CODES; c3++) {
            const uint8_t three[3] = {unit(c1), unit(c2), unit(c3)};
            x.three[x.prefixes][c3] =
                static_cast<uint8_t>(kana_lookup(kana_encoding::sjis, 3, three, view) + 1);
        }
    }
    return x;
}

inline constexpr kana_lookup_index kana_by_code = kana_derive_index();

static_assert(KANA_ROW_COUNT < 255);
static_assert(kana_by_code.prefixes <= KANA_MAX_PREFIXES);

// The index lookup of `count` (1 to 3) units of width w at `units`, through
// `codes`; in EUC-JP (w = 2) the caller has checked the first unit's SS2.
// Reads only the kana byte of each of the count units.  (The format loop
// reads the same rows through kana_syllable_at, whose tables are derived
// from this function.)
constexpr int32_t kana_lookup_coded(const kana_code_map *codes, int32_t count, const uint8_t *units,
                                    int32_t w)
{
    const uint8_t c1 = codes->of[units[w - 1]];
    if (count == 1)
        return kana_by_code.one[c1] - 1;
    const uint8_t c2 = codes->of[units[2 * w - 1]];
    if (count == 2)
        return kana_by_code.two[c1][c2] - 1;
    const uint8_t c3 = codes->of[units[3 * w - 1]];
    if (c3 == 0)
        return kana_by_code.two[c1][c2] - 1;
    return kana_by_code.three[kana_by_code.prefix[c1][c2]][c3] - 1;
}
