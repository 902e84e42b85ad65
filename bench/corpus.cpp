// Writes the benchmark corpus: the katakana readings of the personal and place
// names in mecab-ipadic, each folded to half-width katakana with the fold of
// kanafmt, one value per line, in the three encodings the module reads.
//
//   drelmox_corpus OUTPUT_FOLDER [IPADIC_FOLDER]
//
// writes OUTPUT_FOLDER/sjis.txt, euc.txt, ebcdic.txt and utf8.txt (the folded
// values as UTF-8).  A reading appears once, in the order of the dictionary;
// a reading that does not fold wholly into half-width katakana is left out
// and counted.  Exits 3 when the dictionary is not installed.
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
#include "tools/kanafmt/fold.h"

namespace {

const char *const DEFAULT_IPADIC = "/usr/share/mecab/dic/ipadic";
const char *const SOURCES[] = {"Noun.name.csv", "Noun.place.csv"};
constexpr size_t READING_FIELD = 11;  // 0-based: the reading, full-width katakana

// EUC-JP to UTF-8 through iconv; false for a line that does not convert.
bool to_utf8(iconv_t converter, const std::string &line, std::string &out)
{
    out.assign(line.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(line.data());
    size_t in_left = line.size();
    char *to = out.data();
    size_t to_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1))
        return false;
    out.resize(out.size() - to_left);
    return true;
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

    iconv_t converter = iconv_open("UTF-8", "EUC-JP");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::perror("drelmox_corpus: iconv_open(EUC-JP)");
        return 1;
    }
    std::ofstream sjis(output + "/sjis.txt", std::ios::binary);
    std::ofstream euc(output + "/euc.txt", std::ios::binary);
    std::ofstream ebcdic(output + "/ebcdic.txt", std::ios::binary);
    std::ofstream utf8(output + "/utf8.txt", std::ios::binary);
    if (!sjis || !euc || !ebcdic || !utf8) {
        std::fprintf(stderr, "drelmox_corpus: cannot write into %s\n", output.c_str());
        return 1;
    }

    std::unordered_set<std::string> seen;
    size_t values = 0, units = 0, left_out = 0, unreadable = 0;
    std::string line, text, bytes;
    for (const char *source : SOURCES) {
        std::ifstream in(dictionary + "/" + source, std::ios::binary);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!to_utf8(converter, line, text)) {
                unreadable++;
                continue;
            }
            std::string reading = field(text, READING_FIELD);
            if (reading.empty() || !seen.insert(reading).second)
                continue;
            std::string folded = fold_to_halfwidth(reading);
            if (!jis_bytes(folded, bytes)) {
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
    iconv_close(converter);
    if (!sjis.flush() || !euc.flush() || !ebcdic.flush() || !utf8.flush()) {
        std::fprintf(stderr, "drelmox_corpus: writing into %s failed\n", output.c_str());
        return 1;
    }
    std::printf("drelmox_corpus: %zu values, %.2f units a value, into %s "
                "(%zu readings left out: not all half-width katakana after the fold; "
                "%zu lines unreadable)\n",
                values, values > 0 ? static_cast<double>(units) / static_cast<double>(values) : 0.0,
                output.c_str(), left_out, unreadable);
    return values > 0 ? 0 : 1;
}
