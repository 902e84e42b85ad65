// Syllable segmentation: what the scan takes at one position of the input.
// Either one to three katakana units that belong together by their byte
// classes, or, in double-byte mode, a multi-byte character (or an EBCDIC
// double-byte section) that is passed through whole.
//
// kana_segment is the one definition of the rule, for settings already asked
// for; kana_unit_count adds the two setting queries; the format loop and the
// one-step tables of kana_syllable.h are built from its two halves,
// kana_piece_length and kana_joined_units.  The definitions stand here,
// inline, so that the format loop compiles them in place.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_table.h"

inline constexpr uint8_t KANA_BLANK = 0x20;

// Byte classes of a unit's kana byte.  The bit positions matter: the join
// rule combines them by shifts.
enum : uint8_t {
    KANA_MODIFIER = 1,      // small ｧ..ｮ or a sound mark: joins the unit before it
    KANA_NO_START = 2,      // a vowel other than ｳ, or a small kana: never starts a longer syllable
    KANA_THREE_FIRST = 4,   // ｳ ｷ ｼ ﾁ ﾋ
    KANA_THREE_SECOND = 8,  // ﾞ ﾟ
    KANA_THREE_THIRD = 16,  // small ｧ..ｮ
};

struct kana_class_table {
    uint8_t of[256];
};

constexpr void kana_mark_classes(kana_class_table &t, int lo, int hi, uint8_t bits)
{
    for (int b = lo; b <= hi; b++)
        t.of[b] |= bits;
}

// Shift-JIS and EUC-JP: the JIS X 0201 bytes.
constexpr kana_class_table kana_derive_jis_classes()
{
    kana_class_table t{};
    kana_mark_classes(t, 0xA7, 0xAE, KANA_MODIFIER | KANA_THREE_THIRD);  // ｧ .. ｮ
    kana_mark_classes(t, 0xDE, 0xDF, KANA_MODIFIER | KANA_THREE_SECOND);  // ﾞ ﾟ
    kana_mark_classes(t, 0xB1, 0xB2, KANA_NO_START);                      // ｱ ｲ
    kana_mark_classes(t, 0xB4, 0xB5, KANA_NO_START);                      // ｴ ｵ
    kana_mark_classes(t, 0xA7, 0xAF, KANA_NO_START);                      // ｧ .. ｮ, ｯ
    const uint8_t first[] = {0xB3, 0xB7, 0xBC, 0xC1, 0xCB};              // ｳ ｷ ｼ ﾁ ﾋ
    for (uint8_t b : first)
        t.of[b] |= KANA_THREE_FIRST;
    return t;
}

inline constexpr kana_class_table kana_classes_jis = kana_derive_jis_classes();

// EBCDIC: the same classes carried to the code page 290 bytes, with one
// difference: the small ｯ (56) may start a longer syllable there.
constexpr kana_class_table kana_derive_ebcdic_classes()
{
    kana_class_table t{};
    for (int jis = 0xA6; jis <= 0xDF; jis++)
        t.of[kana_ebcdic_of_jis[jis - 0xA0]] = kana_classes_jis.of[jis];
    t.of[kana_ebcdic_of_jis[0xAF - 0xA0]] &= static_cast<uint8_t>(~KANA_NO_START);
    return t;
}

inline constexpr kana_class_table kana_classes_ebcdic = kana_derive_ebcdic_classes();

// The EBCDIC classes as they were always written out byte by byte.
constexpr bool kana_ebcdic_classes_as_listed()
{
    constexpr uint8_t small = KANA_MODIFIER | KANA_THREE_THIRD | KANA_NO_START;
    for (int b = 0; b < 256; b++) {
        uint8_t expected = 0;
        if ((b >= 0x47 && b <= 0x49) || (b >= 0x51 && b <= 0x55))
            expected = small;  // ｧ .. ｮ
        else if (b == 0xBE || b == 0xBF)
            expected = KANA_MODIFIER | KANA_THREE_SECOND;  // ﾞ ﾟ
        else if (b == 0x81 || b == 0x82 || b == 0x84 || b == 0x85)
            expected = KANA_NO_START;  // ｱ ｲ ｴ ｵ
        else if (b == 0x83 || b == 0x87 || b == 0x8D || b == 0x92 || b == 0x9E)
            expected = KANA_THREE_FIRST;  // ｳ ｷ ｼ ﾁ ﾋ
        if (kana_classes_ebcdic.of[b] != expected)
            return false;
    }
    return true;
}
static_assert(kana_ebcdic_classes_as_listed());
static_assert(kana_classes_jis.of[0xAF] == KANA_NO_START && kana_classes_ebcdic.of[0x56] == 0);
// NUL joins nothing, in either table: the one-step tables read a unit out
// of reach as NUL.
static_assert(kana_classes_jis.of[0] == 0 && kana_classes_ebcdic.of[0] == 0);

// The bytes that begin a multi-byte character in double-byte mode.
inline constexpr uint8_t EBCDIC_SHIFT_OUT = 0x0E;  // starts a double-byte section
inline constexpr uint8_t EBCDIC_SHIFT_IN = 0x0F;   // ends it
inline constexpr uint8_t EUC_SS3 = 0x8F;           // starts a JIS X 0212 character

constexpr bool kana_sjis_lead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool kana_sjis_trail(uint8_t b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

constexpr bool kana_euc_byte(uint8_t b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// Whether a multi-byte piece may start with byte b in `encoding` (a
// DBCS_TYPE_* value): the first test of kana_piece_length.
constexpr bool kana_piece_may_start(int32_t encoding, uint8_t b)
{
    if (encoding == DBCS_TYPE_EBCDIC)
        return b == EBCDIC_SHIFT_OUT;
    if (encoding == DBCS_TYPE_EUC)
        return b == EUC_SS3;
    return kana_sjis_lead(b);
}

// The multi-byte piece at p in double-byte mode, with `remaining` bytes (at
// least 1) before the scan limit: 0 when none starts there, else its length
// k (2 or more), the bytes passed through whole.
//   Shift-JIS: a lead byte and a trail byte; a lead byte right before the
//     limit is a character of 2 that reaches past it.
//   EBCDIC: shift-out up to and including the next shift-in; without a
//     shift-in before the limit, remaining + 1.
//   EUC-JP: SS3 and two bytes A1 .. FE; SS3 with fewer than two bytes before
//     the limit, all A1 .. FE, is a character of 3 that reaches past it.
// A result above `remaining` is a piece that reaches past the scan limit.
// A lead byte followed by any other byte starts no piece.
constexpr int32_t kana_piece_length(int32_t encoding, const uint8_t *p, int32_t remaining)
{
    if (!kana_piece_may_start(encoding, p[0]))
        return 0;
    if (encoding == DBCS_TYPE_EBCDIC) {
        for (int32_t k = 1; k < remaining; k++)
            if (p[k] == EBCDIC_SHIFT_IN)
                return k + 1;
        return remaining + 1;
    }
    if (encoding == DBCS_TYPE_EUC) {
        for (int32_t k = 1; k < 3 && k < remaining; k++)
            if (!kana_euc_byte(p[k]))
                return 0;
        return 3;
    }
    return remaining == 1 || kana_sjis_trail(p[1]) ? 2 : 0;
}

// Whether the second and the third unit at p are within reach of the first:
// the second only with double-byte mode on and when it ends the scan or
// leaves room for a third, the third only when it fits; in EUC-JP only a
// unit with SS2 first, any other pair of bytes being a character of its own.
// Each is 0 or 1.
struct kana_reach {
    uint32_t second;
    uint32_t third;
};

constexpr kana_reach kana_reach_at(uint8_t dbcs, int32_t encoding, int32_t w, const uint8_t *p,
                                   int32_t remaining)
{
    const uint32_t has_two = remaining >= 2 * w;
    const uint32_t has_three = remaining >= 3 * w;
    kana_reach r{static_cast<uint32_t>(dbcs == 1) & has_two & (has_three | (remaining == 2 * w)),
                 has_three};
    if (encoding == DBCS_TYPE_EUC) {
        r.second &= p[w & -static_cast<int32_t>(has_two)] == EUC_SS2;
        r.third &= p[(2 * w) & -static_cast<int32_t>(has_three)] == EUC_SS2;
    }
    return r;
}

// The units that join the first, 0 to 2, by the classes of the first three
// units and their reach.  A second unit joins when it is a modifier and the
// first may start a longer syllable; the third joins a first of ｳ ｷ ｼ ﾁ ﾋ, a
// sound mark and a small kana.
constexpr int32_t kana_join_rule(uint32_t c1, uint32_t c2, uint32_t c3, kana_reach reach)
{
    const uint32_t two = c2 & ~(c1 >> 1) & reach.second;
    const uint32_t three = two & (c1 >> 2) & (c2 >> 3) & (c3 >> 4) & reach.third;
    return static_cast<int32_t>(two + three);
}

// The classes of a DBCS_TYPE_* encoding.
constexpr const uint8_t *kana_classes_of(int32_t encoding)
{
    return encoding == DBCS_TYPE_EBCDIC ? kana_classes_ebcdic.of : kana_classes_jis.of;
}

// How many units after the first at p join it into one syllable: 0, 1 or 2.
// Which units join follows the value's bytes, which no branch predictor can
// guess, so the tests are combined as bits and the later units read at
// indices chosen without a branch: a unit that lies beyond the scan limit is
// read as the first byte instead, and its bits are masked off.
constexpr int32_t kana_joined_units(uint8_t dbcs, int32_t encoding, int32_t w, const uint8_t *p,
                                    int32_t remaining)
{
    const kana_reach reach = kana_reach_at(dbcs, encoding, w, p, remaining);
    const int32_t two_mask = -static_cast<int32_t>(remaining >= 2 * w);
    const int32_t three_mask = -static_cast<int32_t>(remaining >= 3 * w);
    const uint8_t *classes = kana_classes_of(encoding);
    const uint32_t c1 = classes[p[(w - 1) & two_mask]];
    const uint32_t c2 = classes[p[(2 * w - 1) & two_mask]];
    const uint32_t c3 = classes[p[(3 * w - 1) & three_mask]];
    return kana_join_rule(c1, c2, c3, reach);
}

// The segmentation rule, for the first byte of SETTING_DBCS `dbcs`, the
// SETTING_DBCS_TYPE value `encoding`, the table's unit width w and
// `remaining` bytes (at least 1) from p to the scan limit.  Returns
//   -1          pass the one byte at p through;
//    1, 2, 3    a syllable of that many units;
//   -k (k >= 2) pass the k bytes at p through whole: a multi-byte character
//               or an EBCDIC double-byte section (double-byte mode only); k
//               above `remaining` when the piece reaches past the limit.
// A result of 2 or 3 always fits before the limit; 1 may not in EUC-JP when
// a lone byte is left.  No byte at or beyond the scan limit is read.
constexpr int32_t kana_segment(uint8_t dbcs, int32_t encoding, int32_t w, const uint8_t *p,
                               int32_t remaining)
{
    // In EUC-JP a byte below 80 is a character of its own, whatever the mode.
    if (encoding == DBCS_TYPE_EUC && p[0] < 0x80)
        return -1;
    if (dbcs == 1) {
        const int32_t piece = kana_piece_length(encoding, p, remaining);
        if (piece != 0)
            return -piece;
    }
    const int32_t joined = kana_joined_units(dbcs, encoding, w, p, remaining);
    if (joined == 0)
        return p[0] == KANA_BLANK ? -1 : 1;
    return 1 + joined;
}

// The two settings that segmentation asks for, in the order it asks.
struct kana_segment_settings {
    uint8_t dbcs;      // SETTING_DBCS
    int32_t encoding;  // SETTING_DBCS_TYPE
};

inline kana_segment_settings kana_ask_segment_settings()
{
    const uint8_t dbcs = host_setting_byte(SETTING_DBCS);
    const int32_t encoding = host_setting_int(SETTING_DBCS_TYPE);
    return {dbcs, encoding};
}

// kana_segment for the unit at input[position], with `remaining` bytes (at
// least 1) before the scan limit, the unit width of `table` and the settings
// asked for anew at every call.  The format loop makes the same queries and
// applies the same rule itself (kana_format.cpp).
inline int32_t kana_unit_count(const kana_table *table, const uint8_t *input, int32_t position,
                               int32_t remaining)
{
    const kana_segment_settings s = kana_ask_segment_settings();
    return kana_segment(s.dbcs, s.encoding, table->unit_width, input + position, remaining);
}
