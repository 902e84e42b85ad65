// Mixed text through the loaded module: katakana beside kanji, hiragana and
// full-width signs.  In double-byte mode a multi-byte character is passed
// through whole (a Shift-JIS lead and trail byte, an EBCDIC shift-out ..
// shift-in section, an EUC-JP SS3 character); with the mode off every byte
// stands alone, as before.  Each case also counts the setting queries: one
// for the call, one for the table, two for every segmentation step, of which
// a multi-byte character takes one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "module_fixture.h"

namespace {

constexpr int32_t SJIS = DBCS_TYPE_SJIS;
constexpr int32_t EBCDIC = DBCS_TYPE_EBCDIC;
constexpr int32_t EUC = DBCS_TYPE_EUC;
constexpr uint8_t FENCE = 0xEE;

struct mode_outcome {
    std::string text;  // the field up to its trailing blanks
    int32_t steps;     // segmentation steps
};

struct mixed_case {
    const char *what;
    int32_t encoding;
    int32_t width;
    int32_t output_length;
    std::string input;
    mode_outcome on;   // double-byte mode on
    mode_outcome off;  // double-byte mode off
};

// IBM930 forms: 両 0E 48 83 0F (48 is ｨ and 83 is ｳ in the single-byte
// page), 山田 0E 45 65 45 63 0F.
const mixed_case cases[] = {
    // Shift-JIS
    {"両 (97 BC): trail byte in A1..DF", SJIS, 10, 10, "\x97\xBC", {"\x97\xBC", 1}, {"\x97SHI", 2}},
    {"漢 (8A BF)", SJIS, 10, 10, "\x8A\xBF", {"\x8A\xBF", 1}, {"\x8ASO", 2}},
    {"表 (95 5C): trail byte in 40..7E", SJIS, 10, 10, "\x95\x5C", {"\x95\x5C", 1}, {"\x95\x5C", 2}},
    {"両ｲﾝ", SJIS, 10, 10, "\x97\xBC\xB2\xDD", {"\x97\xBCINN", 3}, {"\x97SHIINN", 4}},
    {"ｱ then あ (82 A0) then ﾞ", SJIS, 10, 10, "\xB1\x82\xA0\xDE", {"A\x82\xA0\xDE", 3},
     {"A\x82\xA0\xDE", 4}},
    {"lead byte as the value's last byte", SJIS, 10, 10, "\xB1\x97", {"A\x97", 2}, {"A\x97", 2}},
    {"lead byte as the last byte before the width", SJIS, 2, 10, "\xB1\x97\xBC", {"A", 2},
     {"A\x97", 2}},
    {"lead byte before a blank", SJIS, 10, 10, "\x97 \xB1", {"\x97 A", 3}, {"\x97 A", 3}},
    {"lead byte before a line end", SJIS, 10, 10, "\x97\n", {"\x97\n", 2}, {"\x97\n", 2}},
    {"a kanji that does not fit", SJIS, 4, 4, "\xBC\x97\xBC", {"SHI", 2}, {"SHI\x97", 3}},
    {"a kanji that just fits", SJIS, 5, 5, "\xBC\x97\xBC", {"SHI\x97\xBC", 2}, {"SHI\x97", 3}},
    {"full-width Ａ (82 60) then ｶﾞ", SJIS, 10, 10, "\x82\x60\xB6\xDE", {"\x82\x60GA", 2},
     {"\x82\x60KA\xDE", 4}},

    // EBCDIC, code page 930 style: shift-out, double-byte codes, shift-in
    {"a section between katakana", EBCDIC, 10, 10, "\x81\x0E\x48\x83\x0F\x82",
     {"A\x0E\x48\x83\x0FI", 3}, {"A\x0ELIU\x0FI", 6}},
    {"a section without shift-in at the value's end", EBCDIC, 10, 10, "\x81\x0E\x48\x83",
     {"A\x0E\x48\x83", 2}, {"A\x0ELIU", 4}},
    {"a section cut by the width", EBCDIC, 4, 10, "\x81\x0E\x48\x83\x0F", {"A", 2},
     {"A\x0ELI", 4}},
    {"a section longer than the field", EBCDIC, 10, 4, "\x0E\x45\x65\x45\x63\x0F\x81", {"", 1},
     {"\x0E\x45\x65\x45", 5}},
    {"two sections", EBCDIC, 20, 20, "\x0E\x48\x83\x0F\x81\x0E\x45\x65\x45\x63\x0F",
     {"\x0E\x48\x83\x0F" "A\x0E\x45\x65\x45\x63\x0F", 3},
     {"\x0ELIU\x0F" "A\x0E\x45\x65\x45\x63\x0F", 11}},
    {"a blank inside a section counts for the length", EBCDIC, 10, 10, "\x0E\x20\x20\x0F",
     {"\x0E\x20\x20\x0F", 1}, {"\x0E\x20\x20\x0F", 4}},

    // EUC-JP: SS3 characters (8F and two bytes)
    {"丂 (8F B0 A1) before ｶ", EUC, 10, 10, "\x8F\xB0\xA1\x8E\xB6", {"\x8F\xB0\xA1KA", 2},
     {"\x8F\xB0\xA1\x8E\xB6", 3}},
    {"SS3 alone at the value's end", EUC, 10, 10, "\x8E\xB1\x8F", {"A\x8F", 2}, {"A\x8F", 2}},
    {"SS3 and one byte at the value's end", EUC, 10, 10, "\x8E\xB1\x8F\xB0", {"A\x8F\xB0", 2},
     {"A\x8F\xB0", 2}},
    {"an SS3 character cut by the width", EUC, 4, 10, "\x8E\xB1\x8F\xB0\xA1", {"A", 2},
     {"A\x8F\xB0", 2}},
    {"SS3 before a byte below A1 is no character", EUC, 10, 10, "\x8F\x41\x8E\xB1",
     {"\x8F\x41" "A", 2}, {"\x8F\x41" "A", 2}},
    {"two-byte characters stay as they were", EUC, 10, 10, "\xB4\xC1\x8E\xB1", {"\xB4\xC1" "A", 2},
     {"\xB4\xC1" "A", 2}},

    // EUC-JP: one byte of a unit left before the scan limit.  Where it is
    // the value's last byte it is copied as it came (when the field has room
    // for it); where the width cut the value there the scan ends.  Its
    // segmentation step is counted either way.
    {"A4 after ASCII", EUC, 10, 10, "a\xA4", {"a\xA4", 2}, {"a\xA4", 2}},
    {"8E after ASCII", EUC, 10, 10, "a\x8E", {"a\x8E", 2}, {"a\x8E", 2}},
    {"A4 after ｱ", EUC, 10, 10, "\x8E\xB1\xA4", {"A\xA4", 2}, {"A\xA4", 2}},
    {"8E after ｷｬ, taken one by one", EUC, 10, 10, "\x8E\xB7\x8E\xAC\x8E", {"KIXYA\x8E", 3},
     {"KIXYA\x8E", 3}},
    {"A4 after 漢 (B4 C1)", EUC, 10, 10, "\xB4\xC1\xA4", {"\xB4\xC1\xA4", 2}, {"\xB4\xC1\xA4", 2}},
    {"A4 alone", EUC, 10, 10, "\xA4", {"\xA4", 1}, {"\xA4", 1}},
    {"8E alone", EUC, 10, 10, "\x8E", {"\x8E", 1}, {"\x8E", 1}},
    {"A4 after ｱ, the width the value's length", EUC, 3, 3, "\x8E\xB1\xA4", {"A\xA4", 2},
     {"A\xA4", 2}},
    {"8E after 漢, the width the value's length", EUC, 3, 10, "\xB4\xC1\x8E", {"\xB4\xC1\x8E", 2},
     {"\xB4\xC1\x8E", 2}},
    {"A4 cut from A4 A2 by the width", EUC, 3, 10, "\x8E\xB1\xA4\xA2", {"A", 2}, {"A", 2}},
    {"8E cut from ｲ by the width", EUC, 1, 10, "\x8E\xB2", {"", 1}, {"", 1}},
    {"A4 after ｼ, no room left", EUC, 3, 3, "\x8E\xBC\xA4", {"SHI", 2}, {"SHI", 2}},
    {"8E alone, a field of 0", EUC, 1, 0, "\x8E", {"", 1}, {"", 1}},
};

class mixed_text : public module_test {
protected:
    guarded_memory guard{64};
};

std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

}  // namespace

TEST_F(mixed_text, multibyte_characters_pass_whole_in_double_byte_mode_only)
{
    for (const mixed_case &c : cases) {
        for (uint8_t dbcs : {uint8_t{1}, uint8_t{0}}) {
            const mode_outcome &expected = dbcs == 1 ? c.on : c.off;
            SCOPED_TRACE(std::string(c.what) + (dbcs == 1 ? ", mode on" : ", mode off"));
            standin::set_dbcs(dbcs);
            standin::set_dbcs_type(c.encoding);
            // The value ends right before an unreadable page.
            const auto length = static_cast<int32_t>(c.input.size());
            const auto *input = reinterpret_cast<const char *>(guard.place(c.input.data(), c.input.size()));
            const auto field = static_cast<size_t>(c.output_length);
            std::string buffer(16 + field + 16, static_cast<char>(FENCE));
            int32_t result_length = -7;
            host.clear_calls();
            format_checked(binding.format, c.width, input, length, buffer.data() + 16,
                                 c.output_length, &result_length);
            std::string want = expected.text + std::string(field - expected.text.size(), ' ');
            EXPECT_EQ(hex(buffer.substr(16, field)), hex(want));
            EXPECT_EQ(result_length, static_cast<int32_t>(expected.text.size()));
            EXPECT_EQ(buffer.substr(0, 16), std::string(16, static_cast<char>(FENCE)));
            EXPECT_EQ(buffer.substr(16 + field), std::string(16, static_cast<char>(FENCE)));
            EXPECT_EQ(host.calls().size(), static_cast<size_t>(2 + 2 * expected.steps));
        }
    }
}
