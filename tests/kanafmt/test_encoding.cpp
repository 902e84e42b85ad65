// kanafmt's encodings against glibc's iconv: the code page 290 table byte by
// byte, and the round trip of every half-width katakana through Shift-JIS
// and EUC-JP; and the rule by which an input looks like UTF-8.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "tools/kanafmt/encoding.h"
#include "support/fold.h"

namespace {

// glibc's IBM290 gives full-width katakana and the spacing sound marks; the
// fold takes them to the half-width forms the table holds.
std::string glibc_290(uint8_t b, bool &ok)
{
    iconv_t cd = iconv_open("UTF-8", "IBM290");
    char in[1] = {static_cast<char>(b)};
    char out[16];
    char *inp = in;
    char *outp = out;
    size_t inleft = 1;
    size_t outleft = sizeof out;
    ok = iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return fold_to_halfwidth(std::string(out, sizeof out - outleft));
}

TEST(encoding, ebcdic_table_is_glibc_ibm290)
{
    for (int b = 0; b < 256; b++) {
        bool ok = false;
        const std::string want = glibc_290(static_cast<uint8_t>(b), ok);
        std::string got;
        append_utf8(got, ebcdic_character(static_cast<uint8_t>(b)));
        if (ok)
            EXPECT_EQ(got, want) << "byte " << b;
        else
            EXPECT_EQ(ebcdic_character(static_cast<uint8_t>(b)), U'\uFFFD') << "byte " << b;
    }
}

TEST(encoding, half_width_katakana_round_trip)
{
    for (kana_encoding e : {kana_encoding::sjis, kana_encoding::euc_jp}) {
        converter conv(e);
        ASSERT_TRUE(conv.ready()) << conv.error();
        for (char32_t cp = 0xFF61; cp <= 0xFF9F; cp++) {
            std::string utf8;
            append_utf8(utf8, cp);
            std::string bytes;
            utf8_fault fault;
            ASSERT_TRUE(conv.from_utf8(utf8, bytes, fault));
            const uint8_t jis = static_cast<uint8_t>(0xA1 + (cp - 0xFF61));
            const std::string want = e == kana_encoding::sjis
                                         ? std::string(1, static_cast<char>(jis))
                                         : std::string({'\x8E', static_cast<char>(jis)});
            EXPECT_EQ(bytes, want);
            std::string back;
            EXPECT_EQ(conv.to_utf8(bytes, back), 0u);
            EXPECT_EQ(back, utf8);
        }
    }
}

TEST(encoding, faults_say_where)
{
    converter conv(kana_encoding::sjis);
    std::string out;
    utf8_fault fault;
    EXPECT_FALSE(conv.from_utf8("ab\xC3(", out, fault));
    EXPECT_TRUE(fault.invalid);
    EXPECT_EQ(fault.offset, 2u);
    EXPECT_FALSE(conv.from_utf8("ｱ\\한", out, fault));
    EXPECT_FALSE(fault.invalid);
    EXPECT_EQ(fault.offset, 4u);
    EXPECT_EQ(fault.character, U'\uD55C');
    EXPECT_TRUE(conv.from_utf8("a\\~", out, fault));
    EXPECT_EQ(out, "a\\~");  // code page 932: 5C is the backslash
    std::string shown;
    EXPECT_EQ(conv.to_utf8("A\x81", shown), 1u);  // a lead byte with nothing after it
    EXPECT_EQ(shown, "A\uFFFD");
}

}  // namespace

// Japanese UTF-8 is told from the encodings read without --utf8.
TEST(encoding, looks_like_utf8)
{
    struct look {
        const char *what;
        std::string head;
        bool whole;
        bool looks;
    };
    const look cases[] = {
        {"nothing", "", true, false},
        {"ASCII alone", "TANAKA,TAROU\n", true, false},
        {"full-width katakana", "ﾀﾅｶ,タナカ\n", true, true},
        {"half-width katakana (U+FF71)", "ｱ\n", true, true},
        {"kanji", "田中\n", true, true},
        {"Shift-JIS ﾅｵﾐｷ, valid two-byte UTF-8", "\xC5\xB5\xD0\xB7\n", true, false},
        {"Shift-JIS ﾀﾅｶ", "\xC0\xC5\xB6\n", true, false},
        {"Shift-JIS 田中", "\x93\x63\x92\x86\n", true, false},
        {"EUC-JP ﾀﾅｶ", "\x8E\xC0\x8E\xC5\x8E\xB6\n", true, false},
        {"three-byte, but Hangul", "한국\n", true, false},
        {"two-byte only (Latin, Cyrillic)", "ŵзé\n", true, false},
        {"Japanese, then a byte that is no UTF-8", "タナカ\xFF\n", true, false},
        {"a character cut by the end of the head", "タナカ\xE3\x82", false, true},
        {"the same at the end of the input", "タナカ\xE3\x82", true, false},
        {"a cut sequence that is already wrong", "タナカ\xE3\x41", false, false},
    };
    for (const look &c : cases)
        EXPECT_EQ(looks_like_utf8(c.head, c.whole), c.looks) << c.what;
}
