// The module per value against its floors and peers, growth with the value
// and the field, and threads; ends with one summary table of the run.
//
//   drelmox_bench [--corpus=FOLDER] [Google Benchmark options]
//
// FOLDER holds sjis.txt, euc.txt and ebcdic.txt from drelmox_corpus (bench/run
// writes them into the build folder).  Without them only the growth and the
// peers-free parts run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corpus_file.h"
#include "floors.h"
#include "peers.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

namespace {

constexpr int32_t FIELD = 64;  // width and output_length of every corpus call
const char *const ENCODINGS[3] = {"sjis", "euc", "ebcdic"};

struct loaded_corpus {
    corpus values;
    std::vector<int32_t> segmentation_calls;  // per value, as the module makes them
    double units = 0;                          // katakana units a value, on average
    double queries = 0;                        // setting queries a value, on average
};

standin::host *the_host = nullptr;
standin::format_function module_format = nullptr;
loaded_corpus corpora[3];
bool have_corpus = false;
std::vector<std::vector<char>> kakasi_values;  // the Shift-JIS values, NUL-terminated

int32_t format_value(standin::format_function format, const std::string &value, uint8_t *output,
                     int32_t width)
{
    int32_t result_length = 0;
    standin::call_format(format, width, value.data(), static_cast<int32_t>(value.size()), output,
                         width, &result_length);
    return result_length;
}

void count_items(benchmark::State &state, size_t values, size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// ---- corpus: module, floors, peers ----

// Every value of the corpus of encoding e through `format`.
void corpus_through(benchmark::State &state, int e, standin::format_function format)
{
    standin::settings() = {};
    standin::set_dbcs_type(dbcs_type_of(ENCODINGS[e]));
    const corpus &c = corpora[e].values;
    uint8_t output[FIELD];
    for (auto _ : state)
        for (const std::string &v : c.values)
            benchmark::DoNotOptimize(format_value(format, v, output, FIELD));
    count_items(state, c.values.size(), c.bytes);
}

void corpus_module(benchmark::State &state, int e) { corpus_through(state, e, module_format); }

void corpus_copy_floor(benchmark::State &state, int e) { corpus_through(state, e, floors::copy_floor); }

void corpus_required_floor(benchmark::State &state, int e)
{
    standin::settings() = {};
    standin::set_dbcs_type(dbcs_type_of(ENCODINGS[e]));
    const loaded_corpus &lc = corpora[e];
    const corpus &c = lc.values;
    uint8_t output[FIELD];
    for (auto _ : state)
        for (size_t k = 0; k < c.values.size(); k++) {
            floors::set_segmentation_calls(lc.segmentation_calls[k]);
            benchmark::DoNotOptimize(format_value(floors::required_floor, c.values[k], output, FIELD));
        }
    count_items(state, c.values.size(), c.bytes);
}

void corpus_kakasi(benchmark::State &state)
{
    for (auto _ : state)
        for (std::vector<char> &v : kakasi_values)
            benchmark::DoNotOptimize(peers::kakasi_value(v.data()));
    count_items(state, corpora[0].values.values.size(), corpora[0].values.bytes);
}

void corpus_icu(benchmark::State &state)
{
    std::string out;
    for (auto _ : state)
        for (const std::string &v : corpora[0].values.values)
            benchmark::DoNotOptimize(peers::icu_value(v, out));
    count_items(state, corpora[0].values.values.size(), corpora[0].values.bytes);
}

// ---- growth: random katakana values of one length ----

// Shift-JIS half-width katakana bytes (A6 .. DF), a fixed seed per length.
std::vector<std::string> random_values(size_t length, size_t count)
{
    std::mt19937 random(static_cast<uint32_t>(length));
    std::uniform_int_distribution<int> byte(0xA6, 0xDF);
    std::vector<std::string> values(count, std::string(length, ' '));
    for (std::string &v : values)
        for (char &ch : v)
            ch = static_cast<char>(byte(random));
    return values;
}

// A value of `length` bytes in a field (and width) of `field` bytes.
void growth(benchmark::State &state, size_t length, int32_t field)
{
    standin::settings() = {};
    const std::vector<std::string> values = random_values(length, std::max<size_t>(16, 65536 / length));
    std::vector<uint8_t> output(static_cast<size_t>(field));
    size_t bytes = 0;
    for (const std::string &v : values)
        bytes += v.size();
    for (auto _ : state)
        for (const std::string &v : values)
            benchmark::DoNotOptimize(format_value(module_format, v, output.data(), field));
    count_items(state, values.size(), bytes);
}

// ---- threads: one module, one host, each thread its own values ----

// The Shift-JIS corpus through `format` on this thread, its own copy starting at
// its own place; `floor` sets the required floor's segmentation calls per value.
void threads_through(benchmark::State &state, standin::format_function format, bool floor)
{
    standin::settings() = {};
    const loaded_corpus &lc = corpora[0];
    const corpus &c = lc.values;
    const size_t n = c.values.size();
    const size_t start = n * static_cast<size_t>(state.thread_index()) / static_cast<size_t>(state.threads());
    std::vector<std::string> mine;
    std::vector<int32_t> calls;
    mine.reserve(n);
    calls.reserve(n);
    for (size_t k = 0; k < n; k++) {
        mine.push_back(c.values[(start + k) % n]);
        calls.push_back(lc.segmentation_calls[(start + k) % n]);
    }
    uint8_t output[FIELD];
    for (auto _ : state)
        for (size_t k = 0; k < n; k++) {
            if (floor)
                floors::set_segmentation_calls(calls[k]);
            benchmark::DoNotOptimize(format_value(format, mine[k], output, FIELD));
        }
    count_items(state, n, c.bytes);
}

void threads(benchmark::State &state) { threads_through(state, module_format, false); }

// The required-work floor on the same threads: how far the machine itself
// scales the host queries and the copy.
void threads_floor(benchmark::State &state) { threads_through(state, floors::required_floor, true); }

// ---- the summary ----

struct figure {
    double values_per_second = 0;
    double bytes_per_second = 0;
};

// Keeps, of each benchmark's repetitions, the fastest.  The machine is often
// shared: a busy moment only ever slows a run down, so the least-disturbed
// run is the closest to the cost of the code itself.  The module, the floors
// and the peers are all taken the same way, so the ratios compare like with
// like.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, figure> figures;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type == Run::RT_Aggregate)
                continue;
            std::string name = run.run_name.function_name;
            if (run.threads > 1 || name.rfind("threads", 0) == 0)
                name.append("/").append(std::to_string(run.threads));
            auto rate = [&](const char *counter) {
                auto it = run.counters.find(counter);
                return it == run.counters.end() ? 0.0 : it->second.value;
            };
            figure &f = figures[name];
            if (rate("items_per_second") > f.values_per_second)
                f = {rate("items_per_second"), rate("bytes_per_second")};
        }
    }
};

double ns_per_value(const figure &f) { return f.values_per_second > 0 ? 1e9 / f.values_per_second : 0; }
double mb_per_second(const figure &f) { return f.bytes_per_second / 1e6; }

void print_summary(const std::map<std::string, figure> &figures, const std::vector<int> &thread_counts)
{
    auto find = [&](const std::string &name) -> const figure * {
        auto it = figures.find(name);
        return it == figures.end() || it->second.values_per_second <= 0 ? nullptr : &it->second;
    };
    std::printf("\n== drelmox benchmark summary\n");
    if (have_corpus) {
        std::printf("corpus: %zu values (mecab-ipadic name and place readings, folded to half-width)\n",
                    corpora[0].values.values.size());
        std::printf("  %-8s %10s %10s %12s %12s\n", "encoding", "bytes/val", "units/val", "queries/val",
                    "seg.calls");
        for (int e = 0; e < 3; e++) {
            const loaded_corpus &lc = corpora[e];
            std::printf("  %-8s %10.2f %10.2f %12.2f %12.2f\n", ENCODINGS[e],
                        static_cast<double>(lc.values.bytes) / static_cast<double>(lc.values.values.size()),
                        lc.units, lc.queries, (lc.queries - 2) / 2);
        }
        std::printf("\nper value, width = output_length = %d, minimal host (no call records)\n", FIELD);
        std::printf("  %-28s %10s %10s\n", "", "ns/value", "MB/s in");
        auto row = [&](const char *label, const std::string &name) {
            if (const figure *f = find(name))
                std::printf("  %-28s %10.1f %10.1f\n", label, ns_per_value(*f), mb_per_second(*f));
        };
        for (int e = 0; e < 3; e++) {
            std::string enc = ENCODINGS[e];
            row(("module " + enc).c_str(), "corpus/module/" + enc);
            row(("copy floor " + enc).c_str(), "corpus/copy_floor/" + enc);
            row(("required-work floor " + enc).c_str(), "corpus/required_floor/" + enc);
        }
        row("kakasi sjis", "corpus/kakasi/sjis");
        row("ICU sjis", "corpus/icu/sjis");

        std::printf("\nratios (same run)                      value   target\n");
        const figure *module_sjis = find("corpus/module/sjis");
        auto ratio = [&](const char *label, const figure *slow, const figure *fast, const char *target) {
            if (slow != nullptr && fast != nullptr)
                std::printf("  %-34s %8.2f   %s\n", label, ns_per_value(*slow) / ns_per_value(*fast), target);
        };
        ratio("kakasi / module (sjis)", find("corpus/kakasi/sjis"), module_sjis, ">= 7");
        ratio("ICU / module (sjis)", find("corpus/icu/sjis"), module_sjis, ">= 40");
        for (int e = 0; e < 3; e++) {
            std::string enc = ENCODINGS[e];
            ratio(("module / required floor (" + enc + ")").c_str(), find("corpus/module/" + enc),
                  find("corpus/required_floor/" + enc), "<= 2");
        }
        for (int e = 0; e < 3; e++) {
            std::string enc = ENCODINGS[e];
            ratio(("module / copy floor (" + enc + ")").c_str(), find("corpus/module/" + enc),
                  find("corpus/copy_floor/" + enc), "");
        }
        for (int e = 0; e < 3; e++) {
            std::string enc = ENCODINGS[e];
            const figure *m = find("corpus/module/" + enc);
            const figure *r = find("corpus/required_floor/" + enc);
            const double calls = (corpora[e].queries - 2) / 2;
            if (m != nullptr && r != nullptr && calls > 0)
                std::printf("  %-34s %8.2f   <= 7 ns\n", ("own work ns/syllable (" + enc + ")").c_str(),
                            (ns_per_value(*m) - ns_per_value(*r)) / calls);
        }
    }

    std::printf("\ngrowth (sjis, random katakana)         ns/value    ns/byte\n");
    auto growth_rows = [&](const char *prefix, const char *label) {
        std::vector<std::pair<long, const figure *>> rows;
        for (const auto &[name, f] : figures)
            if (name.rfind(prefix, 0) == 0)
                rows.emplace_back(std::stol(name.substr(std::strlen(prefix))), &f);
        std::sort(rows.begin(), rows.end());
        for (const auto &[size, f] : rows)
            std::printf("  %-8s %-27ld %10.1f %10.3f\n", label, size, ns_per_value(*f),
                        f->bytes_per_second > 0 ? 1e9 / f->bytes_per_second : 0.0);
    };
    growth_rows("growth/value/", "value");
    std::printf("  (field = width = 3 x value; below: an 8-byte value, ns/byte of the value)\n");
    growth_rows("growth/field/", "field");

    if (have_corpus) {
        std::printf("\nthreads (sjis corpus, one module, one host)   values/s   x one thread  target"
                    "   floor x one thread\n");
        const figure *one = find("threads/sjis/1");
        const figure *floor_one = find("threads_floor/sjis/1");
        for (int t : thread_counts) {
            const figure *f = find("threads/sjis/" + std::to_string(t));
            if (f == nullptr)
                continue;
            double scale = one != nullptr ? f->values_per_second / one->values_per_second : 0;
            std::printf("  %2d thread%-2s %32.3e %10.2f    >= %-5.1f", t, t == 1 ? "" : "s",
                        f->values_per_second, scale, 0.8 * t);
            const figure *g = find("threads_floor/sjis/" + std::to_string(t));
            if (g != nullptr && floor_one != nullptr)
                std::printf(" %17.2f", g->values_per_second / floor_one->values_per_second);
            std::printf("\n");
        }
        std::printf("  (floor: the required-work floor on the same threads; where it scales no better,\n"
                    "   the machine sets the limit)\n");
    }
}

// One look at what each converts the first values to, so the peers are seen
// to do the same job.
void print_samples()
{
    if (!have_corpus)
        return;
    standin::settings() = {};
    uint8_t output[FIELD];
    std::printf("samples (sjis):\n");
    for (size_t k = 0; k < 3 && k < corpora[0].values.values.size(); k++) {
        const std::string &v = corpora[0].values.values[k];
        int32_t n = format_value(module_format, v, output, FIELD);
        std::printf("  module %-24.*s", static_cast<int>(n), reinterpret_cast<const char *>(output));
        if (peers::have_kakasi())
            std::printf(" kakasi %-24s", peers::kakasi_text(v).c_str());
        if (peers::have_icu()) {
            std::string out;
            size_t m = peers::icu_value(v, out);
            std::printf(" ICU %.*s", static_cast<int>(m), out.c_str());
        }
        std::printf("\n");
    }
}

bool load_corpora(const std::string &folder)
{
    for (int e = 0; e < 3; e++) {
        std::string error;
        if (!read_corpus(corpus_path(folder, ENCODINGS[e]), corpora[e].values, error)) {
            std::fprintf(stderr, "drelmox_bench: %s\n  the corpus benchmarks are left out\n",
                         error.c_str());
            return false;
        }
    }
    // How many segmentation calls the module makes for each value, counted
    // from the host's call records once, before any timing.
    the_host->record_calls(true);
    uint8_t output[FIELD];
    for (int e = 0; e < 3; e++) {
        loaded_corpus &lc = corpora[e];
        standin::settings() = {};
        standin::set_dbcs_type(dbcs_type_of(ENCODINGS[e]));
        double queries = 0;
        size_t units = 0;
        for (const std::string &v : lc.values.values) {
            the_host->clear_calls();
            format_value(module_format, v, output, FIELD);
            auto settings = static_cast<int32_t>(the_host->count(standin::call_kind::setting));
            lc.segmentation_calls.push_back((settings - 2) / 2);
            queries += settings;
            units += e == 1 ? v.size() / 2 : v.size();
        }
        const auto count = static_cast<double>(lc.values.values.size());
        lc.queries = queries / count;
        lc.units = static_cast<double>(units) / count;
    }
    the_host->clear_calls();
    the_host->record_calls(false);
    for (const std::string &v : corpora[0].values.values) {
        std::vector<char> copy(v.begin(), v.end());
        copy.push_back(0);
        kakasi_values.push_back(std::move(copy));
    }
    return true;
}

std::string default_corpus_folder()
{
    std::string module = standin::default_module_path();
    return module.substr(0, module.find_last_of('/')) + "/../corpus";
}

}  // namespace

int main(int argc, char **argv)
{
    std::string folder = default_corpus_folder();
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            folder = argv[i] + 9;
        else
            args.push_back(argv[i]);
    }
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());
    if (benchmark::ReportUnrecognizedArguments(arg_count, args.data()))
        return 2;

    standin::host host;
    host.record_calls(false);  // a minimal host: the services only answer
    the_host = &host;
    standin::module module;
    if (!module.load(standin::default_module_path())) {
        std::fprintf(stderr, "drelmox_bench: %s\n", module.error().c_str());
        return 1;
    }
    standin::binding binding = standin::bind(module, host.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "drelmox_bench: %s\n", binding.error.c_str());
        return 1;
    }
    module_format = binding.format;
    floors::keep_context(host.context());
    have_corpus = load_corpora(folder);

    std::vector<int> thread_counts = {1, 2, 4};
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores > 4)
        thread_counts.push_back(cores);

    if (have_corpus) {
        for (int e = 0; e < 3; e++) {
            std::string enc = ENCODINGS[e];
            benchmark::RegisterBenchmark(("corpus/module/" + enc).c_str(), corpus_module, e);
            benchmark::RegisterBenchmark(("corpus/copy_floor/" + enc).c_str(), corpus_copy_floor, e);
            benchmark::RegisterBenchmark(("corpus/required_floor/" + enc).c_str(), corpus_required_floor, e);
        }
        std::string error;
        if (peers::kakasi_open(error))
            benchmark::RegisterBenchmark("corpus/kakasi/sjis", corpus_kakasi);
        else
            std::fprintf(stderr, "drelmox_bench: %s; its benchmark is left out\n", error.c_str());
        if (peers::icu_open(error))
            benchmark::RegisterBenchmark("corpus/icu/sjis", corpus_icu);
        else
            std::fprintf(stderr, "drelmox_bench: %s; its benchmark is left out\n", error.c_str());
    }
    for (size_t length : {1, 8, 64, 512, 4096, 32000})
        benchmark::RegisterBenchmark(("growth/value/" + std::to_string(length)).c_str(), growth, length,
                                     static_cast<int32_t>(3 * length));
    for (int32_t field : {64, 512, 4096, 32000})
        benchmark::RegisterBenchmark(("growth/field/" + std::to_string(field)).c_str(), growth, size_t{8},
                                     field);
    if (have_corpus) {
        auto *b = benchmark::RegisterBenchmark("threads/sjis", threads);
        auto *fb = benchmark::RegisterBenchmark("threads_floor/sjis", threads_floor);
        for (int t : thread_counts) {
            b->Threads(t);
            fb->Threads(t);
        }
        b->UseRealTime();
        fb->UseRealTime();
    }

    print_samples();
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter.figures, thread_counts);
    benchmark::Shutdown();
    return 0;
}
