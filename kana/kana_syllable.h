// One syllable of the scan in an encoding the lookup index describes: the
// segmentation and the lookup in one step.
//
// The lookup (kana_lookup_coded) chooses among three tables by the unit
// count and reads up to four.  Its row depends on the units only through
// their codes, so for every pair of codes c1 c2 one entry holds the row of
// the syllable the segmentation makes of the pair alone, and which block of
// thirds to read; a block holds, for every code of a third unit, whether it
// joins the pair and the row of the three.  Both are derived at compile time
// by running the segmentation and the lookup on the units of every pair and
// triple of codes.  What depends on more than codes stays at run time:
// whether the second and third unit are within reach (kana_reach_at), and in
// EUC-JP the SS2 of the first unit.
//
// The unit count itself comes from the join rule on byte classes, not from
// the tables: the scan's next position waits for it, and two loads (byte,
// class) put it there sooner than four (byte, code, pair, third).  The third
// unit is read only after a pair that may take one.  The step takes 75 ns a
// value of the Shift-JIS corpus where segmentation and then the index lookup
// took 105 (bench/notes.md has the forms tried).
//
// Multi-byte pieces are not the step's business: no piece starts with a
// byte that is a unit of a row, so where one starts the step finds no row,
// and the format loop looks for pieces there (kana_piece_length).
#pragma once

#include <cstdint>

#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"

inline constexpr int32_t KANA_MAX_THIRD_BLOCKS = 15;

struct kana_pair_table {
    // row + 1 (0: no row) | block of thirds << 8
    uint16_t pair[KANA_CODES][KANA_CODES];
    // 0: the third does not join; else 1 << 8 | row + 1 of the three units
    uint16_t third[KANA_MAX_THIRD_BLOCKS + 1][KANA_CODES];  // block 0: none joins
    int32_t blocks;
};

// The pairs for the byte classes of `encoding` (a one-byte encoding whose
// code map is `codes`), found by running the segmentation and the lookup on
// the units of every pair and triple of codes.
constexpr kana_pair_table kana_derive_pairs(const kana_code_map &codes, int32_t encoding)
{
    // A byte for each code: the unit with that code, NUL for 0, a byte no
    // row holds for KANA_CODE_NONE and for codes no unit has.
    uint8_t byte_of[KANA_CODES] = {};
    for (int32_t b = 255; b > 0; b--)
        if (codes.of[b] == KANA_CODE_NONE)
            byte_of[KANA_CODE_NONE] = static_cast<uint8_t>(b);
    for (int32_t c = 2; c < KANA_CODES; c++)
        byte_of[c] = byte_of[KANA_CODE_NONE];
    for (int32_t b = 1; b < 256; b++)
        if (codes.of[b] != KANA_CODE_NONE)
            byte_of[codes.of[b]] = static_cast<uint8_t>(b);

    kana_pair_table t{};
    for (int32_t c1 = 0; c1 < KANA_CODES; c1++) {
        for (int32_t c2 = 0; c2 < KANA_CODES; c2++) {
            const uint8_t units[3] = {byte_of[c1], byte_of[c2], 0};
            const int32_t joined = kana_joined_units(1, encoding, 1, units, 2);
            const int32_t row = kana_lookup_coded(&codes, 1 + joined, units, 1);
            t.pair[c1][c2] = static_cast<uint16_t>(row + 1);
            if (joined == 0)
                continue;
            int32_t block = 0;
            for (int32_t c3 = 0; c3 < KANA_CODES; c3++) {
                const uint8_t three[3] = {byte_of[c1], byte_of[c2], byte_of[c3]};
                if (kana_joined_units(1, encoding, 1, three, 3) != 2)
                    continue;
                if (block == 0)
                    block = ++t.blocks;
                if (block > KANA_MAX_THIRD_BLOCKS)
                    return t;
                const int32_t found = kana_lookup_coded(&codes, 3, three, 1);
                t.third[block][c3] = static_cast<uint16_t>(1 << 8 | (found + 1));
            }
            t.pair[c1][c2] = static_cast<uint16_t>(t.pair[c1][c2] | block << 8);
        }
    }
    return t;
}

// JIS X 0201 classes serve Shift-JIS and EUC-JP alike: their codes agree.
constexpr bool kana_same_codes(const kana_code_map &a, const kana_code_map &b)
{
    for (int32_t k = 0; k < 256; k++)
        if (a.of[k] != b.of[k])
            return false;
    return true;
}
static_assert(kana_same_codes(kana_codes_sjis, kana_codes_euc));
// The tables see a unit only through its code, so every byte with one code
// must have the same byte classes (bytes that no row holds have none).
constexpr bool kana_classes_follow_codes(const kana_code_map &codes, const kana_class_table &classes)
{
    int32_t class_of[KANA_CODES];
    for (int32_t c = 0; c < KANA_CODES; c++)
        class_of[c] = -1;
    for (int32_t b = 0; b < 256; b++) {
        int32_t &c = class_of[codes.of[b]];
        if (c != -1 && c != classes.of[b])
            return false;
        c = classes.of[b];
    }
    return class_of[KANA_CODE_NONE] == 0 && class_of[0] == 0;
}
static_assert(kana_classes_follow_codes(kana_codes_sjis, kana_classes_jis) &&
              kana_classes_follow_codes(kana_codes_ebcdic, kana_classes_ebcdic));
// A byte that may start a multi-byte piece is no unit of any row, so the
// step finds no row wherever a piece starts (in EUC-JP, SS3 is no SS2): the
// format loop looks for pieces only where no row was found.
constexpr bool kana_piece_starts_have_no_row(const kana_code_map &codes, int32_t encoding)
{
    for (int32_t b = 0; b < 256; b++)
        if (kana_piece_may_start(encoding, static_cast<uint8_t>(b)) &&
            (encoding == DBCS_TYPE_EUC ? b == EUC_SS2 : codes.of[b] != KANA_CODE_NONE))
            return false;
    return true;
}
static_assert(kana_piece_starts_have_no_row(kana_codes_sjis, DBCS_TYPE_SJIS) &&
              kana_piece_starts_have_no_row(kana_codes_ebcdic, DBCS_TYPE_EBCDIC) &&
              kana_piece_starts_have_no_row(kana_codes_euc, DBCS_TYPE_EUC));
inline constexpr kana_pair_table kana_pairs_jis = kana_derive_pairs(kana_codes_sjis, DBCS_TYPE_SJIS);
inline constexpr kana_pair_table kana_pairs_ebcdic =
    kana_derive_pairs(kana_codes_ebcdic, DBCS_TYPE_EBCDIC);
static_assert(kana_pairs_jis.blocks <= KANA_MAX_THIRD_BLOCKS &&
              kana_pairs_ebcdic.blocks <= KANA_MAX_THIRD_BLOCKS);

// The syllable at p in `Encoding` (DBCS_TYPE_SJIS, DBCS_TYPE_EBCDIC or
// DBCS_TYPE_EUC) with the SETTING_DBCS value `dbcs` and `remaining` bytes
// before the scan limit, at least one unit's worth; in EUC-JP the first byte
// is 80 or above.  Stores the units of the syllable (1 to 3) in *units and
// returns its row, or -1 when no row holds it: the same as kana_joined_units
// followed by kana_lookup_coded (in EUC-JP only for a first unit with SS2).
// Reads no byte at or beyond the scan limit.
template <int32_t Encoding>
inline int32_t kana_syllable_at(uint8_t dbcs, const uint8_t *p, int32_t remaining, int32_t *units)
{
    constexpr bool euc = Encoding == DBCS_TYPE_EUC;
    constexpr int32_t w = euc ? 2 : 1;
    constexpr const kana_code_map &codes = kana_codes_of(Encoding);
    constexpr const uint8_t *classes = kana_classes_of(Encoding);
    constexpr const kana_pair_table &pairs =
        Encoding == DBCS_TYPE_EBCDIC ? kana_pairs_ebcdic : kana_pairs_jis;

    // The bytes read as kana_joined_units reads them: a unit beyond the scan
    // limit is read as the first byte, and its code masked to 0 (NUL, which
    // joins nothing) when it is out of reach.  The first unit's classes
    // matter only when the second is within reach, and then it is read at
    // the same place.
    const kana_reach reach = kana_reach_at(dbcs, Encoding, w, p, remaining);
    const int32_t two_mask = -static_cast<int32_t>(remaining >= 2 * w);
    const uint8_t b1 = p[w - 1];
    const uint8_t b2 = p[(2 * w - 1) & two_mask];
    const uint32_t pair = pairs.pair[codes.of[b1]][codes.of[b2] & -reach.second];
    int32_t joined = kana_join_rule(classes[b1], classes[b2], 0, reach);
    uint32_t found = pair & 0xFF;
    if (pair >> 8) {
        // ｳ ｷ ｼ ﾁ ﾋ and a sound mark: a third unit may join (about one
        // syllable in a hundred, so the branch is all but always foreseen).
        const uint8_t b3 = p[(3 * w - 1) & -static_cast<int32_t>(remaining >= 3 * w)];
        joined = kana_join_rule(classes[b1], classes[b2], classes[b3], reach);
        const uint32_t third = pairs.third[pair >> 8][codes.of[b3] & -reach.third];
        if (third != 0)
            found = third & 0xFF;
    }
    if constexpr (euc)
        found &= -static_cast<uint32_t>(p[0] == EUC_SS2);
    *units = 1 + joined;
    return static_cast<int32_t>(found) - 1;
}
