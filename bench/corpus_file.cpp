/*
 * Builds a corpus file's path and splits the file's raw bytes at line feeds into values kept in
 * memory, with their total size.
 */
#include "corpus_file.h"

#include <fstream>
#include <iterator>

std::string corpus_path(const std::string &folder, const std::string &encoding)
{
    return folder + "/" + encoding + ".txt";
}

bool read_corpus(const std::string &path, corpus &out, std::string &error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + " (bench/run writes it with drelmox_corpus)";
        return false;
    }
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    out = {};
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        // Blank lines add no value, and a last line without a line feed still counts: "AB\n\nC"
        // gives AB and C, 3 bytes.
        if (end > start) {
            out.values.emplace_back(all, start, end - start);
            out.bytes += end - start;
        }
        start = end + 1;
    }
    if (out.values.empty()) {
        error = path + " holds no values";
        return false;
    }
    return true;
}
