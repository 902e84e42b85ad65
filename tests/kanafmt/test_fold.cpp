// The fold table against the Unicode data that ICU carries: NFKC takes each
// half-width katakana (U+FF61 to U+FF9F), and each half-width kana followed
// by a sound mark, to its full-width form, and the fold must take that form
// back.  Every character the fold changes must be one of those forms.
#include <gtest/gtest.h>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <map>
#include <string>

#include "support/fold.h"

namespace {

std::string utf8_of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// NFKC of a UTF-8 text, through ICU.
std::string nfkc(const std::string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *norm = unorm2_getNFKCInstance(&status);
    EXPECT_TRUE(U_SUCCESS(status));
    UChar in[64];
    UChar out[64];
    int32_t in_length = 0;
    u_strFromUTF8(in, 64, &in_length, text.data(), static_cast<int32_t>(text.size()), &status);
    int32_t out_length = unorm2_normalize(norm, in, in_length, out, 64, &status);
    char bytes[256];
    int32_t bytes_length = 0;
    u_strToUTF8(bytes, 256, &bytes_length, out, out_length, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::string(bytes, static_cast<size_t>(bytes_length));
}

// Every full-width form that NFKC gives for a half-width sequence, and that
// sequence: the single half-width characters, and each half-width kana with
// ﾞ or ﾟ where NFKC composes the pair into one character (ｶﾞ → ガ).
std::map<std::string, std::string> unicode_pairs()
{
    std::map<std::string, std::string> pairs;
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; cp++)
        pairs[nfkc(utf8_of(cp))] = utf8_of(cp);
    for (char32_t cp = 0xFF66; cp <= 0xFF9D; cp++) {
        for (char32_t mark : {char32_t{0xFF9E}, char32_t{0xFF9F}}) {
            const std::string half = utf8_of(cp) + utf8_of(mark);
            const std::string full = nfkc(half);
            if (full.size() == 3)  // composed into one character of U+3xxx
                pairs[full] = half;
        }
    }
    return pairs;
}

TEST(fold, inverts_the_unicode_compatibility_mapping)
{
    const auto pairs = unicode_pairs();
    // 63 single characters; 25 voiced and semi-voiced kana of the ka, sa, ta
    // and ha rows, ヴ, ヷ and ヺ.
    ASSERT_EQ(pairs.size(), 63u + 28u);
    for (const auto &[full, half] : pairs)
        EXPECT_EQ(fold_to_halfwidth(full), half) << full;
}

TEST(fold, changes_nothing_but_those_forms)
{
    // Every character of the CJK symbols, hiragana and katakana blocks and
    // the half-width block: the fold either leaves it alone or gives the
    // half-width sequence that NFKC maps back to it.  The spacing sound marks
    // ゛ and ゜ are compatibility forms of a blank and the combining mark;
    // they fold to ﾞ and ﾟ.
    const auto pairs = unicode_pairs();
    int changed = 0;
    for (char32_t cp = 0x3000; cp <= 0x30FF; cp++) {
        const std::string full = utf8_of(cp);
        const std::string folded = fold_to_halfwidth(full);
        if (folded == full)
            continue;
        changed++;
        if (cp == 0x309B || cp == 0x309C) {
            EXPECT_EQ(nfkc(full), " " + nfkc(folded)) << full;
            continue;
        }
        auto it = pairs.find(full);
        ASSERT_NE(it, pairs.end()) << "folds a character NFKC does not reach: " << full;
        EXPECT_EQ(nfkc(folded), full);
    }
    EXPECT_EQ(changed, static_cast<int>(pairs.size()) + 2);
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; cp++)
        EXPECT_EQ(fold_to_halfwidth(utf8_of(cp)), utf8_of(cp)) << "half-width stays";
}

TEST(fold, words_ascii_and_broken_utf8)
{
    const struct { const char *in; const char *out; } cases[] = {
        {"ガッコウ", "ｶﾞｯｺｳ"},
        {"パーティー", "ﾊﾟｰﾃｨｰ"},
        {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ"},
        {"「トウキョウ」、ニホン。", "｢ﾄｳｷｮｳ｣､ﾆﾎﾝ｡"},
        {"カ\u3099", "ｶﾞ"},               // combining mark
        {"ABC 123 東京", "ABC 123 東京"},  // not katakana
        {"ヵヶヰヱヮ", "ヵヶヰヱヮ"},        // no half-width form
        {"ｶﾞｯｺｳ", "ｶﾞｯｺｳ"},
        {"\xE3\x82", "\xE3\x82"},          // cut short
        {"\xE3\x82\xAC\xFF\xE3", "ｶﾞ\xFF\xE3"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fold_to_halfwidth(c.in), c.out) << c.in;

    std::string out = "x";
    fold_to_halfwidth_append("ン", out);
    EXPECT_EQ(out, "xﾝ");
}

}  // namespace
