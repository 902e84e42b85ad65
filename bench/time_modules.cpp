// Times one or more builds of the module in one process, in turns with the
// required-work floor, on each corpus: for a change of the scan, the builds'
// time against each other where the machine is too busy for two runs of
// drelmox_bench taken one after the other to tell them apart; and, built for
// Windows (preset bench-windows) and run under Wine, drelmox.dll against the
// floor, which bench/run prints beside the .so's.
//
//   drelmox_time_modules [--turns=N] [--run_ms=M] CORPUS_FOLDER A.so [B.so ...]
//
// Each build is bound on the stand-in host, then runs on the lean host; the
// floor makes the host calls of the first build.  Prints, for each corpus,
// the median ns a value of the required-work floor ("floor"), of the copy
// floor ("copy-floor") and of each build, with its ratio to the floor's
// median, and each build's ratio to the first taken run by run (the median
// of those).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "floors.h"
#include "lean_host.h"
#include "standin/module_faults.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "support/encoding_names.h"
#include "turns.h"

namespace {

constexpr int32_t FIELD = 64;  // width and output_length of every call, as drelmox_bench

// `mark`: this thread's mark of a module call, which a pass takes once, as
// kanafmt's value path does (under mingw-w64 each access of a thread-local
// variable is a call, which would land on every value of the DLL and of the
// copy floor, not of the floor).
int32_t format_value(bool *mark, standin::format_function format, const std::string &value, uint8_t *output)
{
    int32_t result_length = 0;
    standin::call_format(mark, format, FIELD, value.data(), static_cast<int32_t>(value.size()), output, FIELD,
                         &result_length);
    return result_length;
}

void keep(int32_t v) { asm volatile("" : : "r"(v)); }

}  // namespace

int main(int argc, char **argv)
{
    int turns = 41;
    double run_ms = 10;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--turns=", 8) == 0)
            turns = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--run_ms=", 9) == 0)
            run_ms = std::max(1.0, std::atof(argv[i] + 9));
        else
            rest.emplace_back(argv[i]);
    }
    if (rest.size() < 2) {
        std::fprintf(stderr, "usage: drelmox_time_modules [--turns=N] [--run_ms=M] CORPUS_FOLDER A.so [B.so ...]\n");
        return 2;
    }
    const std::string folder = rest[0];
    const size_t builds = rest.size() - 1;

    standin::host recording;
    std::vector<std::unique_ptr<standin::module>> modules;
    std::vector<standin::format_function> formats;
    for (size_t m = 0; m < builds; m++) {
        modules.push_back(std::make_unique<standin::module>());
        if (!modules.back()->load(rest[m + 1])) {
            std::fprintf(stderr, "drelmox_time_modules: %s\n", modules.back()->error().c_str());
            return 2;
        }
        const standin::binding b = standin::bind(*modules.back(), recording.context());
        if (b.format == nullptr) {
            std::fprintf(stderr, "drelmox_time_modules: %s\n", b.error.c_str());
            return 2;
        }
        formats.push_back(b.format);
    }

    struct one_corpus {
        std::string name;
        int32_t dbcs_type;
        corpus values;
        std::vector<int32_t> queries;
    };
    std::vector<one_corpus> corpora;
    for (const char *name : {"sjis", "euc-jp", "ebcdic", "sjis-mixed", "euc-jp-mixed", "ebcdic-mixed"}) {
        const std::string n = name;
        kana_encoding encoding;
        std::string error;
        one_corpus c{n, 0, {}, {}};
        if (!encoding_of_option(n.ends_with("-mixed") ? n.substr(0, n.size() - 6) : n, &encoding) ||
            !read_corpus(corpus_path(folder, n), c.values, error)) {
            std::fprintf(stderr, "drelmox_time_modules: %s: %s\n", name, error.c_str());
            return 2;
        }
        c.dbcs_type = dbcs_type_of(encoding);
        // The floor's queries a value: those the first build makes.
        standin::settings() = {};
        standin::set_dbcs_type(c.dbcs_type);
        uint8_t output[FIELD];
        bool *const mark = standin::module_call_scope::module_call_mark();
        for (const std::string &v : c.values.values) {
            recording.clear_calls();
            format_value(mark, formats[0], v, output);
            c.queries.push_back(static_cast<int32_t>(recording.count(standin::call_kind::setting)));
        }
        corpora.push_back(std::move(c));
    }
    recording.record_calls(false);

    lean::host host;
    for (auto &m : modules)
        m->mcn_main(host.context(), 0);
    floors::keep_context(host.context());

    std::printf("per value, width = output_length = %d, lean host; medians of %d runs of about %.0f ms in turns\n",
                FIELD, turns, run_ms);
    std::printf("  %-14s %-28s %9s %8s %10s\n", "corpus", "build", "ns/value", "/floor", "/first");
    for (const one_corpus &c : corpora) {
        std::vector<contestant> cs;
        auto add = [&](const std::string &name, std::function<void()> pass) {
            cs.push_back(lean::contestant_on(name, c.dbcs_type, c.values, std::move(pass)));
        };
        add("floor", [&c] {
            uint8_t output[FIELD];
            for (size_t k = 0; k < c.values.values.size(); k++) {
                int32_t result_length = 0;
                const std::string &v = c.values.values[k];
                floors::call_with_queries(c.queries[k], FIELD, v.data(), static_cast<int32_t>(v.size()), output,
                                          FIELD, &result_length);
                keep(result_length);
            }
        });
        add("copy-floor", [&c] {
            uint8_t output[FIELD];
            bool *const mark = standin::module_call_scope::module_call_mark();
            for (const std::string &v : c.values.values)
                keep(format_value(mark, floors::copy_floor, v, output));
        });
        constexpr size_t FIRST = 2;  // the first build's place among the contestants
        for (size_t m = 0; m < builds; m++)
            add(rest[m + 1], [&c, f = formats[m]] {
                uint8_t output[FIELD];
                bool *const mark = standin::module_call_scope::module_call_mark();
                for (const std::string &v : c.values.values)
                    keep(format_value(mark, f, v, output));
            });
        take_turns(cs, turns, run_ms);
        const double floor = median(cs[0].ns);
        for (size_t k = 0; k < FIRST; k++)
            std::printf("  %-14s %-28s %9.1f %8.3f\n", k == 0 ? c.name.c_str() : "", cs[k].name.c_str(),
                        median(cs[k].ns), median(cs[k].ns) / floor);
        for (size_t m = 0; m < builds; m++) {
            const contestant &t = cs[FIRST + m];
            std::vector<double> to_first;
            for (size_t r = 0; r < t.ns.size(); r++)
                to_first.push_back(t.ns[r] / cs[FIRST].ns[r]);
            std::printf("  %-14s %-28s %9.1f %8.3f %10.3f\n", "", t.name.c_str(), median(t.ns), median(t.ns) / floor,
                        median(to_first));
        }
    }
    return 0;
}
