// Segmentation: how many units form the syllable at a position, for each
// encoding and mode, with the input ending right before an unreadable page
// so that a read at or past the scan limit faults.  The queries that give
// the step's answers are the format routine's, and are tested through it
// (test_format, test_format_plain).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "host/host.h"
#include "kana/kana_encoding.h"
#include "kana/kana_segment.h"

namespace {

class segmentation : public ::testing::Test {
protected:
    // The result at the first byte of `bytes`, after `lead`, for the answers
    // `encoding` (SETTING_DBCS_TYPE) and `dbcs` (SETTING_DBCS), with the
    // unit width of the table the routine's table answer would give; the
    // bytes end at the scan limit, right before the unreadable page.
    int32_t count(int32_t encoding, uint8_t dbcs, const std::vector<uint8_t> &bytes,
                  const std::vector<uint8_t> &lead = {})
    {
        const kana_step_answers step{dbcs, encoding};
        const int32_t w = kana_form_of(step.encoding()).unit_width;
        std::vector<uint8_t> all = lead;
        all.insert(all.end(), bytes.begin(), bytes.end());
        const uint8_t *input = guard.place(all.data(), all.size());
        return kana_unit_count(step.dbcs, step.encoding(), w, input + lead.size(),
                               static_cast<int32_t>(bytes.size()));
    }

    guarded_memory guard{64};
};

constexpr int32_t SJIS = DBCS_TYPE_SJIS;
constexpr int32_t EBCDIC = DBCS_TYPE_EBCDIC;
constexpr int32_t EUC = DBCS_TYPE_EUC;

struct segment_case {
    const char *what;
    int32_t encoding;
    uint8_t dbcs;
    std::vector<uint8_t> bytes;  // from the position to the scan limit
    int32_t expected;
};

const segment_case cases[] = {
    // Joining by class, Shift-JIS.
    {"ｷｬ then ｶ", SJIS, 1, {0xB7, 0xAC, 0xB6}, 2},
    {"ｷﾞｬ", SJIS, 1, {0xB7, 0xDE, 0xAC}, 3},
    {"ｷﾞ then ｶ", SJIS, 1, {0xB7, 0xDE, 0xB6}, 2},
    {"ｷﾞｧ, no row but three by class", SJIS, 1, {0xB7, 0xDE, 0xA7}, 3},
    {"ﾃﾞｨ: ﾃ starts no three", SJIS, 1, {0xC3, 0xDE, 0xA8}, 2},
    {"ｷｬｬ: second unit no sound mark", SJIS, 1, {0xB7, 0xAC, 0xAC}, 2},
    {"ｷﾞｯ: ｯ is no third unit", SJIS, 1, {0xB7, 0xDE, 0xAF}, 2},
    {"ｱｧ: vowel other than ｳ", SJIS, 1, {0xB1, 0xA7}, 1},
    {"ｳｧ", SJIS, 1, {0xB3, 0xA7}, 2},
    {"ｯｬ: ｯ starts nothing", SJIS, 1, {0xAF, 0xAC}, 1},
    {"ｬｬ: small kana starts nothing", SJIS, 1, {0xAC, 0xAC}, 1},
    {"ｶｯ: ｯ joins nothing", SJIS, 1, {0xB6, 0xAF}, 1},
    {"ﾝﾞ", SJIS, 1, {0xDD, 0xDE}, 2},
    {"blank then ﾞ", SJIS, 1, {0x20, 0xDE}, 2},
    {"blank then ｶ", SJIS, 1, {0x20, 0xB6}, -1},
    {"lone blank", SJIS, 1, {0x20}, -1},
    {"A then ｶ", SJIS, 1, {0x41, 0xB6}, 1},
    {"setting 3 reads as Shift-JIS", 3, 1, {0xB7, 0xDE, 0xAC}, 3},
    // The scan limit.
    {"ｷﾞｬ with two bytes left", SJIS, 1, {0xB7, 0xDE}, 2},
    {"ｷｬ with one byte left", SJIS, 1, {0xB7}, 1},
    // EBCDIC: its own bytes, and the small ｯ may start a syllable.
    {"EBCDIC ｯｬ", EBCDIC, 1, {0x56, 0x53}, 2},
    {"EBCDIC ｷﾞｬ", EBCDIC, 1, {0x87, 0xBE, 0x53}, 3},
    {"EBCDIC ｷﾞｯ", EBCDIC, 1, {0x87, 0xBE, 0x56}, 2},
    {"EBCDIC ｱｧ", EBCDIC, 1, {0x81, 0x47}, 1},
    {"EBCDIC ｳｧ", EBCDIC, 1, {0x83, 0x47}, 2},
    {"EBCDIC ｬｬ", EBCDIC, 1, {0x53, 0x53}, 1},
    {"EBCDIC Shift-JIS ｷｬ is no katakana", EBCDIC, 1, {0xB7, 0xAC}, 1},
    {"EBCDIC A then ｶ", EBCDIC, 1, {0x41, 0x86}, 1},
    {"EBCDIC blank 40 is no blank", EBCDIC, 1, {0x40, 0x86}, 1},
    // EUC-JP.
    {"EUC ｷｬ, 4 bytes left", EUC, 1, {0x8E, 0xB7, 0x8E, 0xAC}, 2},
    {"EUC ｷｬ, 5 bytes left", EUC, 1, {0x8E, 0xB7, 0x8E, 0xAC, 0x8E}, 1},
    {"EUC ｷﾞｬ", EUC, 1, {0x8E, 0xB7, 0x8E, 0xDE, 0x8E, 0xAC}, 3},
    {"EUC ｷﾞ, 3 bytes left", EUC, 1, {0x8E, 0xB7, 0x8E}, 1},
    {"EUC lone byte 80 or above", EUC, 1, {0x8E}, 1},
    {"EUC A then ｶ", EUC, 1, {0x41, 0x8E, 0xB6}, -1},
    {"EUC blank", EUC, 1, {0x20, 0x8E, 0xDE}, -1},
    {"EUC two-byte character after ｷ is not joined", EUC, 1, {0x8E, 0xB7, 0xA4, 0xDE}, 1},
    {"EUC two-byte character as third unit", EUC, 1, {0x8E, 0xB7, 0x8E, 0xDE, 0xA4, 0xAC}, 2},
    {"EUC two-byte character first, then ﾞ", EUC, 1, {0xB4, 0xC1, 0x8E, 0xDE}, 2},
    // Multi-byte characters in double-byte mode: -k passes k bytes whole, k
    // past the bytes left when the character reaches past the scan limit.
    {"両: lead and trail A1..DF", SJIS, 1, {0x97, 0xBC, 0xB6}, -2},
    {"表: trail 40..7E", SJIS, 1, {0x95, 0x5C}, -2},
    {"lead byte FC, trail FC", SJIS, 1, {0xFC, 0xFC}, -2},
    {"lead byte last before the limit", SJIS, 1, {0x97}, -2},
    {"lead byte before a blank", SJIS, 1, {0x97, 0x20}, 1},
    {"lead byte before 7F", SJIS, 1, {0x97, 0x7F}, 1},
    {"lead byte before a sound mark joins it", SJIS, 1, {0x97, 0xDE}, -2},
    {"A0 is no lead byte", SJIS, 1, {0xA0, 0xDE}, 2},
    // Each end of the lead and trail ranges, and the byte just past it.
    {"80 is no lead byte", SJIS, 1, {0x80, 0x40}, 1},
    {"lead byte 81", SJIS, 1, {0x81, 0x40}, -2},
    {"lead byte 9F", SJIS, 1, {0x9F, 0x40}, -2},
    {"DF is no lead byte", SJIS, 1, {0xDF, 0x40}, 1},
    {"lead byte E0", SJIS, 1, {0xE0, 0x40}, -2},
    {"FD is no lead byte", SJIS, 1, {0xFD, 0x40}, 1},
    {"trail 3F", SJIS, 1, {0x97, 0x3F}, 1},
    {"trail 40", SJIS, 1, {0x97, 0x40}, -2},
    {"trail 7E", SJIS, 1, {0x97, 0x7E}, -2},
    {"trail 80", SJIS, 1, {0x97, 0x80}, -2},
    {"trail FD", SJIS, 1, {0x97, 0xFD}, 1},
    {"EBCDIC section", EBCDIC, 1, {0x0E, 0x48, 0x83, 0x0F, 0x81}, -4},
    {"EBCDIC empty section", EBCDIC, 1, {0x0E, 0x0F}, -2},
    {"EBCDIC section without shift-in", EBCDIC, 1, {0x0E, 0x48, 0x83}, -4},
    {"EBCDIC shift-out alone", EBCDIC, 1, {0x0E}, -2},
    {"EBCDIC shift-in alone", EBCDIC, 1, {0x0F, 0x81}, 1},
    {"EUC SS3 character", EUC, 1, {0x8F, 0xB0, 0xA1, 0x8E, 0xB6}, -3},
    {"EUC SS3 alone before the limit", EUC, 1, {0x8F}, -3},
    {"EUC SS3 and one byte before the limit", EUC, 1, {0x8F, 0xB0}, -3},
    {"EUC SS3 before a byte below A1", EUC, 1, {0x8F, 0x41, 0x8E, 0xB1}, 1},
    {"EUC SS3 before FF", EUC, 1, {0x8F, 0xFF}, 1},
    {"EUC SS3 before A0", EUC, 1, {0x8F, 0xA0, 0xA1}, 1},
    {"EUC SS3, A1 and FE", EUC, 1, {0x8F, 0xA1, 0xFE}, -3},
    {"EUC SS3, FE and FF", EUC, 1, {0x8F, 0xFE, 0xFF}, 1},
    {"EUC SS3, then a byte below A1 before the limit", EUC, 1, {0x8F, 0xB0, 0x41}, 1},
    {"off: 両", SJIS, 0, {0x97, 0xBC}, 1},
    {"off: EBCDIC section", EBCDIC, 0, {0x0E, 0x48, 0x83, 0x0F}, 1},
    {"off: EUC SS3 character", EUC, 0, {0x8F, 0xB0, 0xA1}, 1},
    // Double-byte mode off: every unit alone, blanks passed through.
    {"off: ｷｬ", SJIS, 0, {0xB7, 0xAC}, 1},
    {"off: ｷﾞｬ", SJIS, 0, {0xB7, 0xDE, 0xAC}, 1},
    {"off: blank", SJIS, 0, {0x20, 0xDE}, -1},
    {"off: any value but 1", SJIS, 2, {0xB7, 0xAC}, 1},
    {"off: EBCDIC ｯｬ", EBCDIC, 0, {0x56, 0x53}, 1},
    {"off: EUC ｷｬ", EUC, 0, {0x8E, 0xB7, 0x8E, 0xAC}, 1},
    {"off: EUC A is passed through", EUC, 0, {0x41, 0x42, 0x43}, -1},
    {"off: EUC blank", EUC, 0, {0x20}, -1},
    {"off: EUC lone 8E", EUC, 0, {0x8E}, 1},
};

TEST_F(segmentation, cases)
{
    for (const segment_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(count(c.encoding, c.dbcs, c.bytes), c.expected);
        EXPECT_EQ(count(c.encoding, c.dbcs, c.bytes, {0xB7, 0xDE, 0xAC}), c.expected)
            << "at position 3";
    }
}

// In EUC-JP with the mode off, an odd run of single-byte characters no longer
// pairs up and shifts the katakana after it: every byte below 80 stands alone.
TEST_F(segmentation, euc_single_bytes_stay_single_with_the_mode_off)
{
    const std::vector<uint8_t> text{0x41, 0x42, 0x43, 0x8E, 0xB1};
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(count(EUC, 0, {text.begin() + i, text.end()}), -1) << i;
    EXPECT_EQ(count(EUC, 0, {text.begin() + 3, text.end()}), 1);
}

}  // namespace
