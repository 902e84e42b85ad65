// Formats every value of one corpus once, on the lean host, for callgrind to
// count the instructions of each call:
//
//   drelmox_bench_once sjis|euc-jp|ebcdic[-mixed] FOLDER [module|floor]
//
// "module" (the default) calls kana_format; "floor" the required-work floor,
// each value with the number of setting queries the module makes for it,
// counted first on the stand-in host.  Prints the values and bytes
// formatted.  bench/run runs it under
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=<routine>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_file.h"
#include "floors.h"
#include "lean_host.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "support/encoding_names.h"

int main(int argc, char **argv)
{
    const std::string name = argc >= 3 ? argv[1] : "";
    const std::string_view mixed = "-mixed";
    const bool is_mixed = name.size() > mixed.size() && name.ends_with(mixed);
    kana_encoding encoding;
    if (argc < 3 || !encoding_of_option(is_mixed ? name.substr(0, name.size() - mixed.size()) : name, &encoding)) {
        std::fprintf(stderr, "usage: drelmox_bench_once sjis|euc-jp|ebcdic[-mixed] FOLDER [module|floor]\n");
        return 2;
    }
    const int32_t dbcs_type = dbcs_type_of(encoding);
    const bool floor = argc > 3 && std::string(argv[3]) == "floor";
    corpus c;
    std::string error;
    if (!read_corpus(corpus_path(argv[2], name), c, error)) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", error.c_str());
        return 1;
    }
    standin::host recording;
    standin::module module;
    if (!module.load(standin::default_module_path())) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", module.error().c_str());
        return 1;
    }
    standin::binding binding = standin::bind(module, recording.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "drelmox_bench_once: %s\n", binding.error.c_str());
        return 1;
    }
    standin::set_dbcs_type(dbcs_type);

    uint8_t output[64];
    int32_t result_length = 0;
    std::vector<int32_t> queries;
    if (floor) {
        for (const std::string &v : c.values) {
            recording.clear_calls();
            standin::call_format(binding.format, 64, v.data(), static_cast<int32_t>(v.size()), output,
                                 64, &result_length);
            queries.push_back(static_cast<int32_t>(recording.count(standin::call_kind::setting)));
        }
    }
    recording.record_calls(false);

    lean::host host;
    lean::answer(1, dbcs_type);
    module.mcn_main(host.context(), 0);
    floors::keep_context(host.context());
    long long total = 0;
    for (size_t k = 0; k < c.values.size(); k++) {
        const std::string &v = c.values[k];
        if (floor)
            floors::call_with_queries(queries[k], 64, v.data(), static_cast<int32_t>(v.size()), output, 64,
                                     &result_length);
        else
            standin::call_format(binding.format, 64, v.data(), static_cast<int32_t>(v.size()), output, 64,
                                 &result_length);
        total += result_length;
    }
    std::printf("values %zu bytes %zu output %lld\n", c.values.size(), c.bytes, total);
    return 0;
}
