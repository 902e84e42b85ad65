// Writes the benchmark corpora from the personal and place names in
// mecab-ipadic, one value per line, in the three encodings the module reads:
//
//   katakana  each name's katakana reading, folded to half-width katakana
//             with the fold of kanafmt: sjis.txt, euc-jp.txt, ebcdic.txt and
//             utf8.txt (the folded values as UTF-8);
//   mixed     each name as it is written, in kanji and hiragana, a blank and
//             its half-width reading ("東京 ﾄｳｷｮｳ"), converted by iconv to
//             CP932, EUC-JP and IBM930 (EBCDIC with its double-byte codes
//             between shift-out 0E and shift-in 0F): sjis-mixed.txt,
//             euc-jp-mixed.txt, ebcdic-mixed.txt and utf8-mixed.txt.
//
//   drelmox_corpus OUTPUT_FOLDER [IPADIC_FOLDER]
//
// A value appears once, in the order of the dictionary; a reading that does
// not fold wholly into half-width katakana is left out and counted, and so is
// a mixed value that one of the encodings cannot hold or that is longer than
// the benchmarks' 64-byte field in one of them.  Exits 3 when the dictionary
// is not installed.
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kana/kana_table.h"
#include "support/encoding_names.h"
#include "support/fold.h"

namespace {

const char *const DEFAULT_IPADIC = "/usr/share/mecab/dic/ipadic";
const char *const SOURCES[] = {"Noun.name.csv", "Noun.place.csv"};
constexpr size_t SURFACE_FIELD = 0;   // 0-based: the word as written
constexpr size_t READING_FIELD = 11;  // the reading, full-width katakana
constexpr size_t FIELD = 64;          // the benchmarks' field: no longer mixed value

// `text` through iconv, the converter's shift state returned to its initial
// one at the end (IBM930 ends a double-byte section with shift-in); false for
// a text that does not convert.
bool convert(iconv_t converter, const std::string &text, std::string &out)
{
    out.assign(text.size() * 3 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    char *to = out.data();
    size_t to_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &to, &to_left) == static_cast<size_t>(-1))
        return false;
    out.resize(out.size() - to_left);
    return true;
}

// Whether a UTF-8 text holds a kanji (or the repeat mark 々) or a hiragana.
bool has_kanji_or_hiragana(std::string_view utf8)
{
    for (size_t k = 0; k + 2 < utf8.size(); k++) {
        auto b0 = static_cast<uint8_t>(utf8[k]);
        if ((b0 & 0xF0) != 0xE0)
            continue;
        uint32_t cp = ((b0 & 0x0Fu) << 12) | ((static_cast<uint8_t>(utf8[k + 1]) & 0x3Fu) << 6) |
                      (static_cast<uint8_t>(utf8[k + 2]) & 0x3Fu);
        if ((cp >= 0x3041 && cp <= 0x309F) || (cp >= 0x3400 && cp <= 0x9FFF) ||
            (cp >= 0xF900 && cp <= 0xFAFF) || cp == 0x3005)
            return true;
    }
    return false;
}

std::string field(const std::string &line, size_t index)
{
    size_t start = 0;
    for (size_t k = 0; k < index; k++) {
        start = line.find(',', start);
        if (start == std::string::npos)
            return {};
        start++;
    }
    size_t end = line.find(',', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The JIS X 0201 bytes (A1 .. DF) of a UTF-8 text of half-width katakana
// (U+FF61 .. U+FF9F); false if it holds anything else.
bool jis_bytes(std::string_view utf8, std::string &out)
{
    out.clear();
    for (size_t k = 0; k < utf8.size();) {
        if (k + 3 > utf8.size())
            return false;
        auto b0 = static_cast<uint8_t>(utf8[k]), b1 = static_cast<uint8_t>(utf8[k + 1]),
             b2 = static_cast<uint8_t>(utf8[k + 2]);
        if (b0 != 0xEF || (b2 & 0xC0) != 0x80)
            return false;
        uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if (cp < 0xFF61 || cp > 0xFF9F)
            return false;
        out.push_back(static_cast<char>(0xA1 + (cp - 0xFF61)));
        k += 3;
    }
    return !out.empty();
}

// Code page 290 of a JIS X 0201 katakana byte: the punctuation A1 .. A5 is
// 41 .. 45, the katakana come from the module's table.
uint8_t ebcdic_of(uint8_t jis)
{
    return jis < 0xA6 ? static_cast<uint8_t>(0x41 + (jis - 0xA1)) : kana_ebcdic_of_jis[jis - 0xA0];
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: drelmox_corpus OUTPUT_FOLDER [IPADIC_FOLDER]\n");
        return 2;
    }
    const std::string output = argv[1];
    const std::string dictionary = argc > 2 ? argv[2] : DEFAULT_IPADIC;
    for (const char *source : SOURCES) {
        struct stat info;
        std::string path = dictionary + "/" + source;
        if (stat(path.c_str(), &info) != 0) {
            std::fprintf(stderr,
                         "drelmox_corpus: %s is missing: the corpus is made from the mecab-ipadic\n"
                         "dictionary; install it with\n    sudo apt-get install mecab-ipadic\n",
                         path.c_str());
            return 3;
        }
    }
    mkdir(output.c_str(), 0777);

    // From the dictionary's EUC-JP, and from UTF-8 into the three encodings
    // of the mixed values.
    const char *const names[4][2] = {
        {"UTF-8", "EUC-JP"}, {"CP932", "UTF-8"}, {"EUC-JP", "UTF-8"}, {"IBM930", "UTF-8"}};
    iconv_t converters[4];
    for (int k = 0; k < 4; k++) {
        converters[k] = iconv_open(names[k][0], names[k][1]);
        if (converters[k] == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "drelmox_corpus: iconv has no conversion from %s to %s\n", names[k][1],
                         names[k][0]);
            return 1;
        }
    }
    const iconv_t from_dictionary = converters[0];
    const iconv_t *const to_mixed = converters + 1;

    auto file = [&output](std::string_view name) {
        return std::ofstream(output + "/" + std::string(name) + ".txt", std::ios::binary);
    };
    const std::string sjis_name = encoding_option(kana_encoding::sjis);
    const std::string euc_name = encoding_option(kana_encoding::euc_jp);
    const std::string ebcdic_name = encoding_option(kana_encoding::ebcdic);
    std::ofstream sjis = file(sjis_name);
    std::ofstream euc = file(euc_name);
    std::ofstream ebcdic = file(ebcdic_name);
    std::ofstream utf8 = file("utf8");
    std::ofstream mixed[4] = {file(sjis_name + "-mixed"), file(euc_name + "-mixed"),
                              file(ebcdic_name + "-mixed"), file("utf8-mixed")};
    if (!sjis || !euc || !ebcdic || !utf8 || !mixed[0] || !mixed[1] || !mixed[2] || !mixed[3]) {
        std::fprintf(stderr, "drelmox_corpus: cannot write into %s\n", output.c_str());
        return 1;
    }

    std::unordered_set<std::string> seen, seen_mixed;
    size_t values = 0, units = 0, left_out = 0, unreadable = 0;
    size_t mixed_values = 0, mixed_left_out = 0;
    std::string line, text, bytes, encoded[3];
    for (const char *source : SOURCES) {
        std::ifstream in(dictionary + "/" + source, std::ios::binary);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!convert(from_dictionary, line, text)) {
                unreadable++;
                continue;
            }
            const std::string reading = field(text, READING_FIELD);
            if (reading.empty())
                continue;
            const std::string folded = fold_to_halfwidth(reading);
            const bool katakana = jis_bytes(folded, bytes);

            const std::string surface = field(text, SURFACE_FIELD);
            const std::string value = surface + " " + folded;
            if (katakana && has_kanji_or_hiragana(surface) && seen_mixed.insert(value).second) {
                bool fits = true;
                for (int k = 0; k < 3 && fits; k++)
                    fits = convert(to_mixed[k], value, encoded[k]) && encoded[k].size() <= FIELD;
                if (fits) {
                    mixed_values++;
                    for (int k = 0; k < 3; k++)
                        mixed[k] << encoded[k] << '\n';
                    mixed[3] << value << '\n';
                } else {
                    mixed_left_out++;
                }
            }

            if (!seen.insert(reading).second)
                continue;
            if (!katakana) {
                left_out++;
                continue;
            }
            values++;
            units += bytes.size();
            sjis << bytes << '\n';
            for (char b : bytes)
                euc << static_cast<char>(EUC_SS2) << b;
            euc << '\n';
            for (char b : bytes)
                ebcdic << static_cast<char>(ebcdic_of(static_cast<uint8_t>(b)));
            ebcdic << '\n';
            utf8 << folded << '\n';
        }
    }
    for (iconv_t converter : converters)
        iconv_close(converter);
    bool written = sjis.flush() && euc.flush() && ebcdic.flush() && utf8.flush();
    for (std::ofstream &m : mixed)
        written = written && m.flush();
    if (!written) {
        std::fprintf(stderr, "drelmox_corpus: writing into %s failed\n", output.c_str());
        return 1;
    }
    std::printf("drelmox_corpus: %zu values, %.2f units a value, into %s "
                "(%zu readings left out: not all half-width katakana after the fold; "
                "%zu lines unreadable)\n",
                values, values > 0 ? static_cast<double>(units) / static_cast<double>(values) : 0.0,
                output.c_str(), left_out, unreadable);
    std::printf("drelmox_corpus: %zu mixed values (%zu left out: not in one of the encodings, or "
                "longer than %zu bytes in one)\n",
                mixed_values, mixed_left_out, FIELD);
    return values > 0 && mixed_values > 0 ? 0 : 1;
}
