// Syllable segmentation: how many katakana units at one position of the input
// belong together, judged by byte classes alone.
//
// The definitions stand here, inline, so that the format loop compiles the
// segmentation in place (with the lookup: 1,059 -> 865 instructions and 131 -> 108
// ns a value of the Shift-JIS corpus, bench/run).
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_table.h"

// Byte classes of a unit's kana byte.  The bit positions matter: the
// segmentation combines them by shifts.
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

// Shift-JIS and EUC-JP: JIS X 0201 bytes.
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

// EBCDIC: IBM code page 290.  The small ｯ (56) is no modifier, but unlike in
// JIS X 0201 it may start a longer syllable.
constexpr kana_class_table kana_derive_ebcdic_classes()
{
    kana_class_table t{};
    kana_mark_classes(t, 0x47, 0x49, KANA_MODIFIER | KANA_THREE_THIRD | KANA_NO_START);  // ｧ ｨ ｩ
    kana_mark_classes(t, 0x51, 0x55, KANA_MODIFIER | KANA_THREE_THIRD | KANA_NO_START);  // ｪ ｫ ｬ ｭ ｮ
    kana_mark_classes(t, 0xBE, 0xBF, KANA_MODIFIER | KANA_THREE_SECOND);                 // ﾞ ﾟ
    kana_mark_classes(t, 0x81, 0x82, KANA_NO_START);                                     // ｱ ｲ
    kana_mark_classes(t, 0x84, 0x85, KANA_NO_START);                                     // ｴ ｵ
    const uint8_t first[] = {0x83, 0x87, 0x8D, 0x92, 0x9E};  // ｳ ｷ ｼ ﾁ ﾋ
    for (uint8_t b : first)
        t.of[b] |= KANA_THREE_FIRST;
    return t;
}

inline constexpr kana_class_table kana_classes_jis = kana_derive_jis_classes();
inline constexpr kana_class_table kana_classes_ebcdic = kana_derive_ebcdic_classes();

static_assert(kana_classes_jis.of[0xAF] == KANA_NO_START && kana_classes_ebcdic.of[0x56] == 0);
static_assert(kana_classes_jis.of[0xB3] == KANA_THREE_FIRST &&
              kana_classes_ebcdic.of[0x83] == KANA_THREE_FIRST);
// A byte that joins a unit before it is never NUL, in either table.
static_assert(kana_classes_jis.of[0] == 0 && kana_classes_ebcdic.of[0] == 0);

// Whether the second and the third unit at p are within reach of the first:
// the second only with double-byte mode on and when it ends the scan or
// leaves room for a third, the third only when it fits; in EUC-JP only a
// unit with SS2 first, any other pair of bytes being a character of its own.
// Each is 0 or 1.  Reads no byte at or beyond the scan limit.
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

// How many units after the first at p join it into one syllable: 0, 1 or 2,
// for settings already asked for, `remaining` (at least 1) bytes before the
// scan limit, and in EUC-JP a first byte of 80 or above.
//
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
    const uint8_t *classes =
        encoding == DBCS_TYPE_EBCDIC ? kana_classes_ebcdic.of : kana_classes_jis.of;
    const uint32_t c1 = classes[p[(w - 1) & two_mask]];
    const uint32_t c2 = classes[p[(2 * w - 1) & two_mask]];
    const uint32_t c3 = classes[p[(3 * w - 1) & three_mask]];
    return kana_join_rule(c1, c2, c3, reach);
}

// The segmentation of kana_unit_count for settings already asked for.
inline int32_t kana_units_at(uint8_t dbcs, int32_t encoding, int32_t w, const uint8_t *p,
                             int32_t remaining)
{
    constexpr uint8_t BLANK = 0x20;
    // In EUC-JP a byte below 80 is a character of its own, whatever the mode.
    if (encoding == DBCS_TYPE_EUC && p[0] < 0x80)
        return -1;
    const int32_t joined = kana_joined_units(dbcs, encoding, w, p, remaining);
    if (joined == 0)
        return p[0] == BLANK ? -1 : 1;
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

// Examines the unit at input[position] with `remaining` bytes (at least 1) left
// before the scan limit, and asks the host for SETTING_DBCS and
// SETTING_DBCS_TYPE at every call.  Returns
//   -1  pass the byte at the position through unchanged,
//    1, 2 or 3  a syllable of that many units.
// A result of 2 or 3 always fits before the scan limit; 1 may not in EUC-JP
// when a lone byte is left.  No byte at or beyond the scan limit is read.
inline int32_t kana_unit_count(const kana_table *table, const uint8_t *input, int32_t position,
                               int32_t remaining)
{
    const kana_segment_settings s = kana_ask_segment_settings();
    return kana_units_at(s.dbcs, s.encoding, table->unit_width, input + position, remaining);
}
