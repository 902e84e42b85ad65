// Syllable segmentation: what the scan takes at one position of the input.
// Either one to three katakana units that belong together by their byte
// classes, or, in double-byte mode, a multi-byte character (or an EBCDIC
// double-byte section) that is passed through whole.
//
// kana_unit_count is the one definition of the rule, for the step's answers
// as kana_ask_step_answers asks for them; the format loop and the one-step
// tables of kana_syllable.h are built from its two halves, kana_piece_length
// and kana_joined_units.  The definitions stand here, inline, so that the
// format loop compiles them in place.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_encoding.h"

// Whether a multi-byte piece may start with byte b in `e`: the first test of
// kana_piece_length.
constexpr bool kana_piece_may_start(kana_encoding e, uint8_t b)
{
    return kana_form_of(e).piece_starts->of[b];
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
constexpr int32_t kana_piece_length(kana_encoding e, const uint8_t *p, int32_t remaining)
{
    if (!kana_piece_may_start(e, p[0]))
        return 0;
    if (e == kana_encoding::ebcdic) {
        for (int32_t k = 1; k < remaining; k++)
            if (p[k] == EBCDIC_SHIFT_IN)
                return k + 1;
        return remaining + 1;
    }
    if (e == kana_encoding::euc_jp) {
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

constexpr kana_reach kana_reach_at(uint8_t dbcs, kana_encoding e, int32_t w, const uint8_t *p,
                                   int32_t remaining)
{
    const uint32_t has_two = remaining >= 2 * w;
    const uint32_t has_three = remaining >= 3 * w;
    kana_reach r{static_cast<uint32_t>(dbcs == 1) & has_two & (has_three | (remaining == 2 * w)),
                 has_three};
    if (e == kana_encoding::euc_jp) {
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

// How many units after the first at p join it into one syllable: 0, 1 or 2.
// Which units join follows the value's bytes, which no branch predictor can
// guess, so the tests are combined as bits and the later units read at
// indices chosen without a branch: a unit that lies beyond the scan limit is
// read as the first byte instead, and its bits are masked off.
constexpr int32_t kana_joined_units(uint8_t dbcs, kana_encoding e, int32_t w, const uint8_t *p,
                                    int32_t remaining)
{
    const kana_reach reach = kana_reach_at(dbcs, e, w, p, remaining);
    const int32_t two_mask = -static_cast<int32_t>(remaining >= 2 * w);
    const int32_t three_mask = -static_cast<int32_t>(remaining >= 3 * w);
    const uint8_t *classes = kana_form_of(e).classes->of;
    const uint32_t c1 = classes[p[(w - 1) & two_mask]];
    const uint32_t c2 = classes[p[(2 * w - 1) & two_mask]];
    const uint32_t c3 = classes[p[(3 * w - 1) & three_mask]];
    return kana_join_rule(c1, c2, c3, reach);
}

// The segmentation rule, for the first byte of SETTING_DBCS `dbcs`, the
// encoding `e` that SETTING_DBCS_TYPE selects, the table's unit width w
// (the two agree but where the host's answers within a call differ) and
// `remaining` bytes (at least 1) from p to the scan limit.  Returns
//   -1          pass the one byte at p through;
//    1, 2, 3    a syllable of that many units;
//   -k (k >= 2) pass the k bytes at p through whole: a multi-byte character
//               or an EBCDIC double-byte section (double-byte mode only); k
//               above `remaining` when the piece reaches past the limit.
// A result of 2 or 3 always fits before the limit; 1 may not in EUC-JP when
// a lone byte is left.  No byte at or beyond the scan limit is read.
constexpr int32_t kana_unit_count(uint8_t dbcs, kana_encoding e, int32_t w, const uint8_t *p,
                                  int32_t remaining)
{
    // In EUC-JP a byte below 80 is a character of its own, whatever the mode.
    if (e == kana_encoding::euc_jp && p[0] < 0x80)
        return -1;
    if (dbcs == 1) {
        const int32_t piece = kana_piece_length(e, p, remaining);
        if (piece != 0)
            return -piece;
    }
    const int32_t joined = kana_joined_units(dbcs, e, w, p, remaining);
    if (joined == 0)
        return p[0] == KANA_BLANK ? -1 : 1;
    return 1 + joined;
}

// The two answers that decide one step of the scan, asked for by
// segmentation in this order: the step's mode and the step's encoding.  The
// encoding is kept as answered and turned into one where it is used, so
// that a test of it against one encoding stays one comparison.
struct kana_step_answers {
    uint8_t dbcs;       // SETTING_DBCS
    int32_t dbcs_type;  // SETTING_DBCS_TYPE

    constexpr kana_encoding encoding() const { return encoding_of_dbcs_type(dbcs_type); }
};

inline kana_step_answers kana_ask_step_answers()
{
    const uint8_t dbcs = host_setting_byte(SETTING_DBCS);
    const int32_t dbcs_type = host_setting_int(SETTING_DBCS_TYPE);
    return {dbcs, dbcs_type};
}
