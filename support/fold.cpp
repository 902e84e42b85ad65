// The fold table: for each full-width character, the JIS X 0201 bytes of its
// half-width form.  Checked against the Unicode compatibility mappings (NFKC
// of each half-width character gives the full-width one) in
// tests/kanafmt/test_fold.cpp.
#include "support/fold.h"

#include <cstdint>

namespace {

// One or two JIS X 0201 katakana bytes (A1 to DF); 0 ends a shorter form,
// and a first byte of 0 means the character has no half-width form.
struct fold_row { uint8_t jis[2]; };

constexpr char32_t FOLD_FIRST = 0x3099;
constexpr char32_t FOLD_LAST = 0x30FC;

// U+3099 to U+30FC: the sound marks, the hiragana iteration marks and the
// katakana block.  Trailing comment: code point, full-width, half-width.
constexpr fold_row fold_rows[FOLD_LAST - FOLD_FIRST + 1] = {
    {0xDE},         // U+3099  ゙  ﾞ
    {0xDF},         // U+309A  ゚  ﾟ
    {0xDE},         // U+309B ゛  ﾞ
    {0xDF},         // U+309C ゜  ﾟ
    {},             // U+309D ゝ  (none)
    {},             // U+309E ゞ  (none)
    {},             // U+309F ゟ  (none)
    {},             // U+30A0 ゠  (none)
    {0xA7},         // U+30A1 ァ  ｧ
    {0xB1},         // U+30A2 ア  ｱ
    {0xA8},         // U+30A3 ィ  ｨ
    {0xB2},         // U+30A4 イ  ｲ
    {0xA9},         // U+30A5 ゥ  ｩ
    {0xB3},         // U+30A6 ウ  ｳ
    {0xAA},         // U+30A7 ェ  ｪ
    {0xB4},         // U+30A8 エ  ｴ
    {0xAB},         // U+30A9 ォ  ｫ
    {0xB5},         // U+30AA オ  ｵ
    {0xB6},         // U+30AB カ  ｶ
    {0xB6, 0xDE},   // U+30AC ガ  ｶﾞ
    {0xB7},         // U+30AD キ  ｷ
    {0xB7, 0xDE},   // U+30AE ギ  ｷﾞ
    {0xB8},         // U+30AF ク  ｸ
    {0xB8, 0xDE},   // U+30B0 グ  ｸﾞ
    {0xB9},         // U+30B1 ケ  ｹ
    {0xB9, 0xDE},   // U+30B2 ゲ  ｹﾞ
    {0xBA},         // U+30B3 コ  ｺ
    {0xBA, 0xDE},   // U+30B4 ゴ  ｺﾞ
    {0xBB},         // U+30B5 サ  ｻ
    {0xBB, 0xDE},   // U+30B6 ザ  ｻﾞ
    {0xBC},         // U+30B7 シ  ｼ
    {0xBC, 0xDE},   // U+30B8 ジ  ｼﾞ
    {0xBD},         // U+30B9 ス  ｽ
    {0xBD, 0xDE},   // U+30BA ズ  ｽﾞ
    {0xBE},         // U+30BB セ  ｾ
    {0xBE, 0xDE},   // U+30BC ゼ  ｾﾞ
    {0xBF},         // U+30BD ソ  ｿ
    {0xBF, 0xDE},   // U+30BE ゾ  ｿﾞ
    {0xC0},         // U+30BF タ  ﾀ
    {0xC0, 0xDE},   // U+30C0 ダ  ﾀﾞ
    {0xC1},         // U+30C1 チ  ﾁ
    {0xC1, 0xDE},   // U+30C2 ヂ  ﾁﾞ
    {0xAF},         // U+30C3 ッ  ｯ
    {0xC2},         // U+30C4 ツ  ﾂ
    {0xC2, 0xDE},   // U+30C5 ヅ  ﾂﾞ
    {0xC3},         // U+30C6 テ  ﾃ
    {0xC3, 0xDE},   // U+30C7 デ  ﾃﾞ
    {0xC4},         // U+30C8 ト  ﾄ
    {0xC4, 0xDE},   // U+30C9 ド  ﾄﾞ
    {0xC5},         // U+30CA ナ  ﾅ
    {0xC6},         // U+30CB ニ  ﾆ
    {0xC7},         // U+30CC ヌ  ﾇ
    {0xC8},         // U+30CD ネ  ﾈ
    {0xC9},         // U+30CE ノ  ﾉ
    {0xCA},         // U+30CF ハ  ﾊ
    {0xCA, 0xDE},   // U+30D0 バ  ﾊﾞ
    {0xCA, 0xDF},   // U+30D1 パ  ﾊﾟ
    {0xCB},         // U+30D2 ヒ  ﾋ
    {0xCB, 0xDE},   // U+30D3 ビ  ﾋﾞ
    {0xCB, 0xDF},   // U+30D4 ピ  ﾋﾟ
    {0xCC},         // U+30D5 フ  ﾌ
    {0xCC, 0xDE},   // U+30D6 ブ  ﾌﾞ
    {0xCC, 0xDF},   // U+30D7 プ  ﾌﾟ
    {0xCD},         // U+30D8 ヘ  ﾍ
    {0xCD, 0xDE},   // U+30D9 ベ  ﾍﾞ
    {0xCD, 0xDF},   // U+30DA ペ  ﾍﾟ
    {0xCE},         // U+30DB ホ  ﾎ
    {0xCE, 0xDE},   // U+30DC ボ  ﾎﾞ
    {0xCE, 0xDF},   // U+30DD ポ  ﾎﾟ
    {0xCF},         // U+30DE マ  ﾏ
    {0xD0},         // U+30DF ミ  ﾐ
    {0xD1},         // U+30E0 ム  ﾑ
    {0xD2},         // U+30E1 メ  ﾒ
    {0xD3},         // U+30E2 モ  ﾓ
    {0xAC},         // U+30E3 ャ  ｬ
    {0xD4},         // U+30E4 ヤ  ﾔ
    {0xAD},         // U+30E5 ュ  ｭ
    {0xD5},         // U+30E6 ユ  ﾕ
    {0xAE},         // U+30E7 ョ  ｮ
    {0xD6},         // U+30E8 ヨ  ﾖ
    {0xD7},         // U+30E9 ラ  ﾗ
    {0xD8},         // U+30EA リ  ﾘ
    {0xD9},         // U+30EB ル  ﾙ
    {0xDA},         // U+30EC レ  ﾚ
    {0xDB},         // U+30ED ロ  ﾛ
    {},             // U+30EE ヮ  (none)
    {0xDC},         // U+30EF ワ  ﾜ
    {},             // U+30F0 ヰ  (none)
    {},             // U+30F1 ヱ  (none)
    {0xA6},         // U+30F2 ヲ  ｦ
    {0xDD},         // U+30F3 ン  ﾝ
    {0xB3, 0xDE},   // U+30F4 ヴ  ｳﾞ
    {},             // U+30F5 ヵ  (none)
    {},             // U+30F6 ヶ  (none)
    {0xDC, 0xDE},   // U+30F7 ヷ  ﾜﾞ
    {},             // U+30F8 ヸ  (none)
    {},             // U+30F9 ヹ  (none)
    {0xA6, 0xDE},   // U+30FA ヺ  ｦﾞ
    {0xA5},         // U+30FB ・  ･
    {0xB0},         // U+30FC ー  ｰ
};
static_assert(sizeof fold_rows / sizeof fold_rows[0] == 100);

// The punctuation of JIS X 0201 outside that block (the middle dot ・ is
// U+30FB, in it).
struct fold_punctuation { char32_t full; fold_row half; };
constexpr fold_punctuation fold_marks[] = {
    {0x3001, {0xA4}},  // 、 ､
    {0x3002, {0xA1}},  // 。 ｡
    {0x300C, {0xA2}},  // 「 ｢
    {0x300D, {0xA3}},  // 」 ｣
};

constexpr bool rows_are_katakana()
{
    for (const fold_row &r : fold_rows)
        for (uint8_t b : r.jis)
            if (b != 0 && (b < 0xA1 || b > 0xDF))
                return false;
    return true;
}
static_assert(rows_are_katakana(), "fold rows hold JIS X 0201 katakana bytes only");
static_assert(fold_rows[0x30AC - FOLD_FIRST].jis[0] == 0xB6 &&
              fold_rows[0x30AC - FOLD_FIRST].jis[1] == 0xDE, "ガ folds to ｶﾞ");

// Appends the UTF-8 of the half-width character with JIS X 0201 byte `b`:
// U+FF61 + (b - A1), that is EF BD A1..BF for A1..BF and EF BE 80..9F for
// C0..DF.
void append_halfwidth(std::string &out, uint8_t b)
{
    const char32_t cp = 0xFF61 + (b - 0xA1);
    out.push_back(static_cast<char>(0xEF));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// The half-width form of `cp`, or null when it has none.
const fold_row *halfwidth_of(char32_t cp)
{
    if (cp >= FOLD_FIRST && cp <= FOLD_LAST) {
        const fold_row *row = &fold_rows[cp - FOLD_FIRST];
        return row->jis[0] != 0 ? row : nullptr;
    }
    for (const fold_punctuation &p : fold_marks)
        if (p.full == cp)
            return &p.half;
    return nullptr;
}

}  // namespace

void fold_to_halfwidth_append(std::string_view utf8, std::string &out)
{
    // Every character folded is encoded in three bytes starting E3 80, E3 82
    // or E3 83; all else is copied byte by byte, so invalid UTF-8 passes.
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(utf8[i]);
        if (b0 == 0xE3 && n - i >= 3) {
            const auto b1 = static_cast<uint8_t>(utf8[i + 1]);
            const auto b2 = static_cast<uint8_t>(utf8[i + 2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                const char32_t cp = 0x3000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
                if (const fold_row *half = halfwidth_of(cp)) {
                    append_halfwidth(out, half->jis[0]);
                    if (half->jis[1] != 0)
                        append_halfwidth(out, half->jis[1]);
                    i += 3;
                    continue;
                }
            }
        }
        out.push_back(static_cast<char>(b0));
        i++;
    }
}

bool holds_foldable_katakana(std::string_view utf8)
{
    // ァ U+30A1 to ヺ U+30FA and ー U+30FC are E3 82 A1 to E3 83 BC.
    const size_t n = utf8.size();
    for (size_t i = 0; i + 2 < n; i++) {
        if (static_cast<uint8_t>(utf8[i]) != 0xE3)
            continue;
        const auto b1 = static_cast<uint8_t>(utf8[i + 1]);
        const auto b2 = static_cast<uint8_t>(utf8[i + 2]);
        if ((b1 != 0x82 && b1 != 0x83) || (b2 & 0xC0) != 0x80)
            continue;
        const char32_t cp = 0x3000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (cp >= 0x30A1 && cp <= 0x30FC && cp != 0x30FB && halfwidth_of(cp) != nullptr)
            return true;
    }
    return false;
}

std::string fold_to_halfwidth(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);
    fold_to_halfwidth_append(utf8, out);
    return out;
}
