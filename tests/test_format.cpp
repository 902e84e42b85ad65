// $KANA through the loaded module: values in all three encodings, widths and
// fields of every kind, and the host calls a value costs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace {

constexpr int32_t SJIS = DBCS_TYPE_SJIS;
constexpr int32_t EBCDIC = DBCS_TYPE_EBCDIC;
constexpr int32_t EUC = DBCS_TYPE_EUC;
constexpr uint8_t ON = 1;
constexpr uint8_t OFF = 0;
constexpr uint8_t FENCE = 0xEE;

struct format_case {
    const char *what;
    int32_t encoding;
    uint8_t dbcs;
    int32_t width;
    int32_t output_length;
    std::string input;
    std::string text;  // the field up to its trailing blanks
    int32_t result_length;
};

// Every case: the field holds `text` and blanks to its end, and the 16 bytes
// on either side of the field are untouched.
const format_case cases[] = {
    // Shift-JIS
    {"ｶﾞｯｺｳ", SJIS, ON, 10, 10, "\xB6\xDE\xAF\xBA\xB3", "GAXTUKOU", 8},
    {"ｼﾞｬ", SJIS, ON, 10, 10, "\xBC\xDE\xAC", "JA", 2},
    {"ｼｬ", SJIS, ON, 10, 10, "\xBC\xAC", "SHA", 3},
    {"ﾁｬ", SJIS, ON, 10, 10, "\xC1\xAC", "CHA", 3},
    {"ｼﾞ", SJIS, ON, 10, 10, "\xBC\xDE", "JI", 2},
    {"ｼ", SJIS, ON, 10, 10, "\xBC", "SHI", 3},
    {"ﾌ", SJIS, ON, 10, 10, "\xCC", "FU", 2},
    {"ﾝ", SJIS, ON, 10, 10, "\xDD", "NN", 2},
    {"ｳﾞｧ", SJIS, ON, 10, 10, "\xB3\xDE\xA7", "VA", 2},
    {"ﾃｨ: no row, ﾃ copied", SJIS, ON, 10, 10, "\xC3\xA8", "\xC3LI", 3},
    {"ｷﾞｧ: no row", SJIS, ON, 10, 10, "\xB7\xDE\xA7", "\xB7\xDELA", 4},
    {"ｶｬ: no row", SJIS, ON, 10, 10, "\xB6\xAC", "\xB6XYA", 4},
    {"ｱﾞ", SJIS, ON, 10, 10, "\xB1\xDE", "A\xDE", 2},
    {"ﾝﾞ", SJIS, ON, 10, 10, "\xDD\xDE", "\xDD\xDE", 2},
    {"ﾃﾞｨ", SJIS, ON, 10, 10, "\xC3\xDE\xA8", "DELI", 4},
    {"ｯｬ", SJIS, ON, 10, 10, "\xAF\xAC", "XTUXYA", 6},
    {"ｼｼ, width 4: the second SHI does not fit", SJIS, ON, 4, 4, "\xBC\xBC", "SHI", 3},
    {"ｼab, width 3", SJIS, ON, 3, 3, "\xBC" "ab", "SHI", 3},
    {"ｷﾞｬ, width 2", SJIS, ON, 2, 10, "\xB7\xDE\xAC", "GI", 2},
    {"ｷﾞｬ, width 3", SJIS, ON, 3, 10, "\xB7\xDE\xAC", "GYA", 3},
    {"ｱ and two blanks", SJIS, ON, 10, 10, "\xB1  ", "A", 1},
    {"ｱ, blank, ｲ", SJIS, ON, 10, 10, "\xB1 \xB2", "A I", 3},
    {"width 0", SJIS, ON, 0, 10, "\xBC", "", 0},
    {"negative width", SJIS, ON, -1, 10, "\xBC", "", 0},
    {"input_length 0", SJIS, ON, 10, 10, "", "", 0},
    {"width 5, field 10", SJIS, ON, 5, 10, "ABCDEFGHIJ", "ABCDE", 5},
    {"width 5, field 10, romaji", SJIS, ON, 5, 10, "\xBC\xBC", "SHI", 3},
    {"double-byte mode off: ｷｬ", SJIS, OFF, 10, 10, "\xB7\xAC", "KIXYA", 5},
    {"type 3 reads as Shift-JIS", 3, ON, 10, 10, "\xBC\xAC", "SHA", 3},
    {"type -1 reads as Shift-JIS", -1, ON, 10, 10, "\xBC\xAC", "SHA", 3},

    // A field shorter than the width: nothing is written past the field.
    {"field 4 under width 10", SJIS, ON, 10, 4, "\xBC\xBC\xBC", "SHI", 3},
    {"field 5 under width 10", SJIS, ON, 10, 5, "ABCDEFG", "ABCDE", 5},
    {"field 1 under width 10, romaji", SJIS, ON, 10, 1, "\xBC", "", 0},
    {"field 0", SJIS, ON, 10, 0, "ABC", "", 0},
    {"negative field", SJIS, ON, 10, -5, "ABC", "", 0},

    // EUC-JP
    {"EUC ｶﾞｯｺｳ", EUC, ON, 10, 10, "\x8E\xB6\x8E\xDE\x8E\xAF\x8E\xBA\x8E\xB3", "GAXTUKOU", 8},
    {"EUC ｷｬ", EUC, ON, 10, 10, "\x8E\xB7\x8E\xAC", "KYA", 3},
    {"EUC ﾃｨ", EUC, ON, 10, 10, "\x8E\xC3\x8E\xA8", "\x8E\xC3LI", 4},
    {"EUC two-byte character", EUC, ON, 10, 10, "\xB4\xC1", "\xB4\xC1", 2},
    {"EUC byte 61", EUC, ON, 10, 10, "a", "a", 1},
    {"EUC ｱｲｳ, width 4", EUC, ON, 4, 10, "\x8E\xB1\x8E\xB2\x8E\xB3", "AI", 2},
    {"EUC ｷｬ and 8E, width 5", EUC, ON, 5, 10, "\x8E\xB7\x8E\xAC\x8E", "KIXYA", 5},
    {"EUC ｷ before the character A4 DE", EUC, ON, 10, 10, "\x8E\xB7\xA4\xDE", "KI\xA4\xDE", 4},
    {"EUC, double-byte mode off: ABC", EUC, OFF, 10, 10, "ABC", "ABC", 3},
    {"EUC, double-byte mode off: ｷｬ", EUC, OFF, 10, 10, "\x8E\xB7\x8E\xAC", "KIXYA", 5},

    // EBCDIC (code page 290)
    {"EBCDIC ｶﾞｯｺｳ", EBCDIC, ON, 10, 10, "\x86\xBE\x56\x8A\x83", "GAXTUKOU", 8},
    {"EBCDIC ｱ", EBCDIC, ON, 10, 10, "\x81", "A", 1},
    {"EBCDIC ｼｬ", EBCDIC, ON, 10, 10, "\x8D\x53", "SHA", 3},
    {"EBCDIC ｰ", EBCDIC, ON, 10, 10, "\x58", "-", 1},
    {"EBCDIC ｯｬ: ｯ joins, no row", EBCDIC, ON, 10, 10, "\x56\x53", "\x56XYA", 4},
    {"EBCDIC ﾃｨ", EBCDIC, ON, 10, 10, "\x94\x48", "\x94LI", 3},
    {"EBCDIC 40 is no blank", EBCDIC, ON, 10, 10, "\x81\x40", "A\x40", 2},
    {"EBCDIC BC is ﾜ", EBCDIC, ON, 10, 10, "\xBC", "WA", 2},
};

class format : public module_test {
protected:
    // Formats `input` into a field of output_length bytes that has FENCE
    // bytes on both sides; returns the whole buffer.
    std::vector<uint8_t> run(const format_case &c, int32_t *result_length)
    {
        standin::set_dbcs(c.dbcs);
        standin::set_dbcs_type(c.encoding);
        const size_t field = c.output_length > 0 ? static_cast<size_t>(c.output_length) : 0;
        std::vector<uint8_t> buffer(16 + field + 16, FENCE);
        *result_length = -7;
        const int32_t returned =
            format_checked(binding.format, c.width, c.input.data(),
                                 static_cast<int32_t>(c.input.size()), buffer.data() + 16,
                                 c.output_length, result_length);
        EXPECT_EQ(returned, 0);
        return buffer;
    }
};

std::string printable(const uint8_t *p, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            s += static_cast<char>(p[i]);
        } else {
            s += "\\x";
            s += hex[p[i] >> 4];
            s += hex[p[i] & 15];
        }
    }
    return s;
}

}  // namespace

TEST_F(format, cases)
{
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t result_length;
        std::vector<uint8_t> buffer = run(c, &result_length);
        const size_t field = buffer.size() - 32;
        std::string expected = c.text + std::string(field - c.text.size(), ' ');
        EXPECT_EQ(printable(buffer.data() + 16, field),
                  printable(reinterpret_cast<const uint8_t *>(expected.data()), field));
        EXPECT_EQ(result_length, c.result_length);
        for (size_t k = 0; k < 16; k++) {
            EXPECT_EQ(buffer[k], FENCE) << "byte " << k << " before the field";
            EXPECT_EQ(buffer[16 + field + k], FENCE) << "byte " << k << " after the field";
        }
    }
}

// The length without trailing blanks, for every field length up to 40 and
// every place of the last byte that is not a blank (blanks are copied from
// the input like any byte).
TEST_F(format, result_length_counts_to_the_last_byte_that_is_not_blank)
{
    for (int32_t length = 1; length <= 40; length++) {
        for (int32_t last = -1; last < length; last++) {
            std::string input(static_cast<size_t>(length), ' ');
            if (last >= 0)
                input[static_cast<size_t>(last)] = 'x';
            std::vector<uint8_t> out(static_cast<size_t>(length));
            int32_t result_length = -7;
            format_checked(binding.format, length, input.data(), length, out.data(),
                                 length, &result_length);
            EXPECT_EQ(result_length, last + 1) << "length " << length << ", last " << last;
        }
    }
}

// One query of SETTING_DBCS_TYPE by the routine, one by the table build, then
// SETTING_DBCS and SETTING_DBCS_TYPE for every syllable; nothing else.
TEST_F(format, asks_for_the_settings_anew_for_every_syllable)
{
    struct {
        const char *input;
        std::vector<int64_t> ids;
    } const values[] = {
        {"\xBC\xAC", {10, 10, 7, 10}},               // ｼｬ: one syllable
        {"\xB1" "A", {10, 10, 7, 10, 7, 10}},         // ｱA: two
        {"", {10, 10}},                               // nothing to scan
    };
    for (const auto &v : values) {
        host.clear_calls();
        host.clear_marks();
        uint8_t out[10];
        int32_t result_length;
        format_checked(binding.format, 10, v.input, static_cast<int32_t>(std::strlen(v.input)),
                             out, 10, &result_length);
        std::vector<standin::call_record> calls = host.calls();
        ASSERT_EQ(calls.size(), v.ids.size()) << v.input;
        for (size_t k = 0; k < calls.size(); k++) {
            EXPECT_EQ(calls[k].kind, standin::call_kind::setting);
            EXPECT_EQ(calls[k].group, 4);
            EXPECT_EQ(calls[k].slot, 19);
            EXPECT_EQ(calls[k].first, v.ids[k]) << "call " << k;
        }
        EXPECT_EQ(host.mark(4), 1);
    }
}

// A setting changed between two values takes effect with the second.
TEST_F(format, a_changed_setting_takes_effect_with_the_next_value)
{
    uint8_t out[4];
    int32_t result_length;
    format_checked(binding.format, 4, "\xBC", 1, out, 4, &result_length);
    EXPECT_EQ(std::memcmp(out, "SHI ", 4), 0);
    standin::set_dbcs_type(EBCDIC);
    format_checked(binding.format, 4, "\xBC", 1, out, 4, &result_length);
    EXPECT_EQ(std::memcmp(out, "WA  ", 4), 0);
}

// Bytes 4 to 7 and 20 to 23 of the call and everything past 40 are the
// host's: the routine reads none and writes none.
TEST_F(format, leaves_the_hosts_bytes_of_the_call_alone)
{
    alignas(8) uint8_t call[64];
    std::memset(call, 0x5C, sizeof call);
    const int32_t width = 10;
    const uint8_t *input = reinterpret_cast<const uint8_t *>("\xBC\xAC");
    const int32_t input_length = 2;
    uint8_t out[10];
    uint8_t *output = out;
    std::memcpy(call + 0, &width, 4);
    std::memcpy(call + 8, &input, 8);
    std::memcpy(call + 16, &input_length, 4);
    std::memcpy(call + 24, &output, 8);
    std::memcpy(call + 32, &width, 4);
    EXPECT_EQ(binding.format(call), 0);
    int32_t result_length;
    std::memcpy(&result_length, call + 36, 4);
    EXPECT_EQ(result_length, 3);
    for (size_t k : {4, 5, 6, 7, 20, 21, 22, 23})
        EXPECT_EQ(call[k], 0x5C) << "byte " << k;
    for (size_t k = 40; k < sizeof call; k++)
        EXPECT_EQ(call[k], 0x5C) << "byte " << k;
}
