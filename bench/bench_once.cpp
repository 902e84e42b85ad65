// Formats every corpus value once in one encoding, through the host path,
// for callgrind to count the instructions of each call:
//
//   drelmox_bench_once sjis|euc|ebcdic FOLDER [module|floor]
//
// "module" (the default) calls kana_format; "floor" the required-work floor,
// after counting the module's segmentation calls for each value.  Prints the
// number of values formatted.  bench/run runs it under
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=<routine>
#include <cstdio>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "floors.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

int main(int argc, char **argv)
{
    if (argc < 3 || dbcs_type_of(argv[1]) < 0) {
        std::fprintf(stderr, "usage: drelmox_bench_once sjis|euc|ebcdic FOLDER [module|floor]\n");
        return 2;
    }
    const std::string encoding = argv[1];
    const bool floor = argc > 3 && std::string(argv[3]) == "floor";
    corpus c;
    std::string error;
    if (!read_corpus(corpus_path(argv[2], encoding), c, error)) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", error.c_str());
        return 1;
    }
    standin::host host;
    standin::module module;
    if (!module.load(standin::default_module_path())) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", module.error().c_str());
        return 1;
    }
    standin::binding binding = standin::bind(module, host.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", binding.error.c_str());
        return 1;
    }
    floors::keep_context(host.context());
    standin::set_dbcs_type(dbcs_type_of(encoding));

    uint8_t output[64];
    int32_t result_length = 0;
    std::vector<int32_t> calls;
    if (floor) {
        for (const std::string &v : c.values) {
            host.clear_calls();
            standin::call_format(binding.format, 64, v.data(), static_cast<int32_t>(v.size()), output,
                                 64, &result_length);
            calls.push_back((static_cast<int32_t>(host.count(standin::call_kind::setting)) - 2) / 2);
        }
    }
    host.record_calls(false);
    long long total = 0;
    for (size_t k = 0; k < c.values.size(); k++) {
        const std::string &v = c.values[k];
        if (floor)
            floors::set_segmentation_calls(calls[k]);
        standin::call_format(floor ? floors::required_floor : binding.format, 64, v.data(),
                             static_cast<int32_t>(v.size()), output, 64, &result_length);
        total += result_length;
    }
    std::printf("values %zu bytes %zu output %lld\n", c.values.size(), c.bytes, total);
    return 0;
}
