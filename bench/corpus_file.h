// The corpus files the benchmarks read: one value per line, written into the
// build folder by drelmox_corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct corpus {
    std::vector<std::string> values;
    size_t bytes = 0;  // all values together, line ends not counted
};

// The file of a corpus: its name, the encoding's (support/encoding_names.h)
// with "-mixed" after it for the mixed corpus, and ".txt".
std::string corpus_path(const std::string &folder, const std::string &encoding);

// Reads `path`; false, with the reason in `error`, when it cannot.
bool read_corpus(const std::string &path, corpus &out, std::string &error);
