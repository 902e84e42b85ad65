// The syllable table: its byte forms against the system's code-page
// converters, and the per-call view kana_table_build fills for the encoding
// a SETTING_DBCS_TYPE answer selects.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "kana/kana_encoding.h"
#include "kana/kana_table.h"

#ifdef DRELMOX_CONVERTERS
#include <iconv.h>
#include <unicode/ucnv.h>
#endif

namespace {

// Copies the bytes so that a failed comparison prints both sequences. The caller must keep n
// within the slot, which is 4 bytes for Shift-JIS and EBCDIC and 7 for EUC-JP.
std::vector<uint8_t> bytes_at(const uint8_t *p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// The view expected for one setting: start is row 0, and slot is the distance in bytes from one
// row to the next.
struct view_case {
    int32_t setting;
    const uint8_t *start;
    int32_t slot;
    int32_t unit_width;
};

// The answer as the format routine turns it into an encoding, and the table
// filled for that encoding.
kana_table built_for(int32_t setting)
{
    kana_table table;
    std::memset(&table, 0xA5, sizeof table);
    kana_table_build(&table, encoding_of_dbcs_type(setting));
    return table;
}

TEST(kana_table, setting_selects_the_byte_table)
{
    const view_case cases[] = {
        {0, kana_bytes_sjis[0], 4, 1},
        {3, kana_bytes_sjis[0], 4, 1},
        {-1, kana_bytes_sjis[0], 4, 1},
        {INT32_MIN, kana_bytes_sjis[0], 4, 1},
        {1, kana_bytes_ebcdic[0], 4, 1},
        {2, kana_bytes_euc[0], 7, 2},
    };
    for (const view_case &c : cases) {
        SCOPED_TRACE("SETTING_DBCS_TYPE " + std::to_string(c.setting));
        const kana_table table = built_for(c.setting);
        EXPECT_EQ(table.unit_width, c.unit_width);
        for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
            ASSERT_EQ(table.entries[r], c.start + r * c.slot) << "row " << r;
    }
}

TEST(kana_table, entries_point_at_the_row_bytes)
{
    kana_table table = built_for(DBCS_TYPE_EUC);
    EXPECT_EQ(bytes_at(table.entries[0], 7),
              (std::vector<uint8_t>{0x8E, 0xCB, 0x8E, 0xDF, 0x8E, 0xAC, 0x00}));
    EXPECT_EQ(bytes_at(table.entries[155], 7),
              (std::vector<uint8_t>{0x8E, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00}));

    table = built_for(DBCS_TYPE_EBCDIC);
    const std::vector<uint8_t> nn{0xBD, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes_at(table.entries[148], 4), nn);
    EXPECT_EQ(bytes_at(table.entries[154], 4), nn);
    EXPECT_NE(table.entries[148], table.entries[154]);
    EXPECT_EQ(bytes_at(table.entries[137], 4), (std::vector<uint8_t>{0x46, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bytes_at(table.entries[0], 4), (std::vector<uint8_t>{0x9E, 0xBF, 0x53, 0x00}));

    table = built_for(DBCS_TYPE_SJIS);
    EXPECT_EQ(bytes_at(table.entries[0], 4), (std::vector<uint8_t>{0xCB, 0xDF, 0xAC, 0x00}));
    EXPECT_EQ(bytes_at(table.entries[155], 4), (std::vector<uint8_t>{0xB0, 0x00, 0x00, 0x00}));
}

#ifdef DRELMOX_CONVERTERS

// The katakana of every row, as text.
// clang-format off
const char *const row_katakana[KANA_ROW_COUNT] = {
    "ﾋﾟｬ", "ﾋﾟｭ", "ﾋﾟｮ", "ｷﾞｬ", "ｷﾞｭ", "ｷﾞｮ", "ｼﾞｬ", "ｼﾞｭ",  // 0 .. 7
    "ｼﾞｪ", "ｼﾞｮ", "ﾁﾞｬ", "ﾁﾞｭ", "ﾁﾞｮ", "ﾁﾞｨ", "ﾋﾞｬ", "ﾋﾞｭ",  // 8 .. 15
    "ﾋﾞｮ", "ｷｬ", "ｷｭ", "ｷｮ", "ｼｬ", "ｼｭ", "ｼｮ", "ｼｪ",  // 16 .. 23
    "ｼｬ", "ｼｭ", "ｼｮ", "ｼｪ", "ﾁｬ", "ﾁｭ", "ﾁｪ", "ﾁｮ",  // 24 .. 31
    "ﾁｬ", "ﾁｭ", "ﾁｪ", "ﾁｮ", "ﾁｨ", "ﾆｬ", "ﾆｨ", "ﾆｭ",  // 32 .. 39
    "ﾆｪ", "ﾆｮ", "ﾋｬ", "ﾋｭ", "ﾋｮ", "ﾐｬ", "ﾐｭ", "ﾐｮ",  // 40 .. 47
    "ﾘｬ", "ﾘｭ", "ﾘｮ", "ｯ", "ｬ", "ｭ", "ｮ", "ｼ",  // 48 .. 55
    "ﾁ", "ﾂ", "ｳﾞｧ", "ｳﾞｨ", "ｳﾞｪ", "ｳﾞｫ", "ｼﾞｬ", "ｼﾞｭ",  // 56 .. 63
    "ｼﾞｪ", "ｼﾞｮ", "ｶﾞ", "ｷﾞ", "ｸﾞ", "ｹﾞ", "ｺﾞ", "ｻﾞ",  // 64 .. 71
    "ｼﾞ", "ｽﾞ", "ｾﾞ", "ｿﾞ", "ﾀﾞ", "ﾁﾞ", "ﾂﾞ", "ﾃﾞ",  // 72 .. 79
    "ﾄﾞ", "ﾊﾞ", "ﾋﾞ", "ﾌﾞ", "ﾍﾞ", "ﾎﾞ", "ﾊﾟ", "ﾋﾟ",  // 80 .. 87
    "ﾌﾟ", "ﾍﾟ", "ﾎﾟ", "ｼﾞ", "ﾌｧ", "ﾌｨ", "ﾌ", "ﾌｪ",  // 88 .. 95
    "ﾌｫ", "ｳﾞ", "ｶ", "ｷ", "ｸ", "ｹ", "ｺ", "ｻ",  // 96 .. 103
    "ｼ", "ｽ", "ｾ", "ｿ", "ﾀ", "ﾁ", "ﾂ", "ﾃ",  // 104 .. 111
    "ﾄ", "ﾅ", "ﾆ", "ﾇ", "ﾈ", "ﾉ", "ﾊ", "ﾋ",  // 112 .. 119
    "ﾌ", "ﾍ", "ﾎ", "ﾏ", "ﾐ", "ﾑ", "ﾒ", "ﾓ",  // 120 .. 127
    "ﾔ", "ﾕ", "ﾖ", "ﾗ", "ﾘ", "ﾙ", "ﾚ", "ﾛ",  // 128 .. 135
    "ﾜ", "ｦ", "ｳｨ", "ｳｪ", "ｺ", "ｼ", "ﾌ", "ｧ",  // 136 .. 143
    "ｨ", "ｩ", "ｪ", "ｫ", "ﾝ", "ｱ", "ｲ", "ｳ",  // 144 .. 151
    "ｴ", "ｵ", "ﾝ", "ｰ",  // 152 .. 155
};
// clang-format on

// The text converted by glibc's iconv to `charset`; empty when it refuses.
std::vector<uint8_t> iconv_bytes(const char *charset, const std::string &text)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in = text;
    char out[32];
    char *inp = in.data();
    char *outp = out;
    size_t inleft = in.size();
    size_t outleft = sizeof out;
    // iconv moves both pointers and lowers both counts as it goes, so afterwards outp marks the
    // end of the output and inleft tells whether any input remains.
    size_t done = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inleft != 0)
        return {};
    return std::vector<uint8_t>(out, outp);
}

// The text converted by ICU to `charset`; empty when it refuses.
std::vector<uint8_t> icu_bytes(const char *charset, const std::string &text)
{
    // ICU functions return at once when handed a failure code, so this must start as success.
    UErrorCode error = U_ZERO_ERROR;
    char out[32];
    int32_t n = ucnv_convert(charset, "UTF-8", out, sizeof out, text.data(),
                             static_cast<int32_t>(text.size()), &error);
    // U_FAILURE lets warnings through; only real errors count as a refusal.
    if (U_FAILURE(error))
        return {};
    return std::vector<uint8_t>(out, out + n);
}

// Extends a conversion with NULs to the slot size. The longest rows have three units, 3 or 6
// bytes, so nothing is cut off and at least one NUL follows.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, size_t slot)
{
    bytes.resize(slot, 0);
    return bytes;
}

// Shift-JIS and EUC-JP through glibc (U+FF61 .. U+FF9F to A1 .. DF and
// 8E A1 .. 8E DF), code page 290 through ICU's ibm-290, which takes the
// half-width katakana as they are.  Each slot is the row's katakana in that
// encoding, then NUL bytes.
TEST(kana_bytes, every_row_matches_the_code_page_converters)
{
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        SCOPED_TRACE("row " + std::to_string(r) + " " + row_katakana[r]);
        std::vector<uint8_t> sjis = iconv_bytes("SHIFT_JIS", row_katakana[r]);
        std::vector<uint8_t> euc = iconv_bytes("EUC-JP", row_katakana[r]);
        std::vector<uint8_t> ebcdic = icu_bytes("ibm-290", row_katakana[r]);
        // Stops on a refused conversion, which padding would otherwise turn into a slot of zeros
        // and report as a wrong row.
        ASSERT_FALSE(sjis.empty() || euc.empty() || ebcdic.empty());
        EXPECT_EQ(bytes_at(kana_bytes_sjis[r], 4), padded(sjis, 4));
        EXPECT_EQ(bytes_at(kana_bytes_euc[r], 7), padded(euc, 7));
        EXPECT_EQ(bytes_at(kana_bytes_ebcdic[r], 4), padded(ebcdic, 4));
    }
}

#endif

}  // namespace
