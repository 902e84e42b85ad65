// Syllable lookup through an index built at compile time, with the straight
// walk over the rows kept for tables the index does not describe.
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
#include "kana/kana_lookup.h"

#include "host/host.h"

namespace {

constexpr uint8_t CODE_NONE = 1;  // A1 (｡) stands in no row
constexpr int32_t CODES = 64;
constexpr int32_t MAX_PREFIXES = 8;

constexpr uint8_t code_of_jis(uint8_t jis)
{
    return static_cast<uint8_t>(jis - 0xA0);
}

struct code_map {
    uint8_t of[256];
};

// Key byte to code for the byte table `slots` of unit width w, read from the
// table itself: the kana byte of every unit of every row.
template <int32_t Width>
constexpr code_map derive_codes(const uint8_t (&slots)[KANA_ROW_COUNT][Width], int32_t w)
{
    code_map m{};
    for (int32_t b = 1; b < 256; b++)
        m.of[b] = CODE_NONE;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        for (int32_t u = 0; u < kana_row_units(kana_syllables[r]); u++)
            m.of[slots[r][u * w + w - 1]] = code_of_jis(kana_syllables[r].jis[u]);
    return m;
}

constexpr code_map codes_sjis = derive_codes(kana_bytes_sjis, 1);
constexpr code_map codes_ebcdic = derive_codes(kana_bytes_ebcdic, 1);
constexpr code_map codes_euc = derive_codes(kana_bytes_euc, 2);

struct lookup_index {
    uint8_t one[CODES];                // row + 1 for one unit
    uint8_t two[CODES][CODES];         // row + 1 for two units, and three ending in NUL
    uint8_t prefix[CODES][CODES];      // 1 + which `three` block holds rows starting c1 c2
    uint8_t three[MAX_PREFIXES + 1][CODES];  // row + 1 for three units; block 0 empty
    int32_t prefixes;
};

constexpr lookup_index derive_index()
{
    lookup_index x{};
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        const kana_row &row = kana_syllables[r];
        const int32_t units = kana_row_units(row);
        const uint8_t c1 = code_of_jis(row.jis[0]);
        const uint8_t c2 = units > 1 ? code_of_jis(row.jis[1]) : 0;
        const auto found = static_cast<uint8_t>(r + 1);
        if (units == 1 && x.one[c1] == 0)
            x.one[c1] = found;  // first match
        if (units <= 2)
            x.two[c1][c2] = found;  // last match
        if (units == 3) {
            if (x.prefix[c1][c2] == 0)
                x.prefix[c1][c2] = static_cast<uint8_t>(++x.prefixes);
            x.three[x.prefix[c1][c2]][code_of_jis(row.jis[2])] = found;  // last match
        }
    }
    return x;
}

constexpr lookup_index by_code = derive_index();

static_assert(KANA_ROW_COUNT < 255);
static_assert(by_code.prefixes <= MAX_PREFIXES);

// In the map of each encoding only NUL has code 0 and no two bytes share a
// unit's code.  (Units lie in A6 .. DF, so none has code 0 or CODE_NONE.)
constexpr bool codes_one_to_one(const code_map &m)
{
    int32_t with_code[CODES] = {};
    for (int32_t b = 0; b < 256; b++)
        with_code[m.of[b]]++;
    if (with_code[0] != 1)
        return false;
    for (int32_t c = 2; c < CODES; c++)
        if (with_code[c] > 1)
            return false;
    return true;
}
static_assert(codes_one_to_one(codes_sjis) && codes_one_to_one(codes_ebcdic) &&
              codes_one_to_one(codes_euc));
static_assert(codes_sjis.of[0xA1] == CODE_NONE && codes_ebcdic.of[0xA1] == CODE_NONE);

// The rows in order: the lookup as the table defines it.
int32_t lookup_walk(int32_t encoding, int32_t count, const uint8_t *key, const kana_table *table)
{
    const int32_t w = table->unit_width;
    int32_t found = -1;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        const uint8_t *p = table->entries[r];
        if (key[0] != p[0] || (encoding == DBCS_TYPE_EUC && key[1] != p[1]))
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

}  // namespace

int32_t kana_lookup(int32_t encoding, int32_t count, const uint8_t *key, const kana_table *table)
{
    if (count < 1 || count > 3)
        return -1;

    // The index holds for a table built by kana_table_build whose encoding
    // agrees with `encoding`; in EUC-JP the first unit compares on both bytes,
    // and every row's first byte is SS2.  Anything else (the host changed the
    // setting between the two reads of a call) takes the walk.
    const uint8_t *first = table->entries[0];
    const int32_t w = table->unit_width;
    const bool euc = encoding == DBCS_TYPE_EUC;
    const code_map *codes;
    if (first == kana_bytes_sjis[0] && w == 1 && !euc) {
        codes = &codes_sjis;
    } else if (first == kana_bytes_ebcdic[0] && w == 1 && !euc) {
        codes = &codes_ebcdic;
    } else if (first == kana_bytes_euc[0] && w == 2 && euc) {
        if (key[0] != EUC_SS2)
            return -1;
        codes = &codes_euc;
    } else {
        return lookup_walk(encoding, count, key, table);
    }

    const uint8_t c1 = codes->of[key[w - 1]];
    if (count == 1)
        return by_code.one[c1] - 1;
    const uint8_t c2 = codes->of[key[2 * w - 1]];
    if (count == 2)
        return by_code.two[c1][c2] - 1;
    const uint8_t c3 = codes->of[key[3 * w - 1]];
    if (c3 == 0)
        return by_code.two[c1][c2] - 1;
    return by_code.three[by_code.prefix[c1][c2]][c3] - 1;
}
