// The module per value against its floors and peers, on the katakana corpus
// and on the mixed one, taken in turns on the lean host; growth with the
// value and the field, and threads, through Google Benchmark.  Ends with one
// summary table of the run.
//
//   drelmox_bench [--corpus=FOLDER] [--turns=N] [--run_ms=M] [Google Benchmark options]
//
// FOLDER holds the corpora of drelmox_corpus (bench/run writes them into the
// build folder).  Without them only growth runs.  N turns (default 21) of
// runs of about M ms (default 40) each give the per-value figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corpus_file.h"
#include "floors.h"
#include "lean_host.h"
#include "peers.h"
#include "standin/standin_host.h"
#include "support/encoding_names.h"
#include "standin/standin_module.h"
#include "turns.h"

namespace {

constexpr int32_t FIELD = 64;  // width and output_length of every corpus call
constexpr kana_encoding ENCODINGS[3] = {kana_encoding::sjis, kana_encoding::euc_jp, kana_encoding::ebcdic};

struct loaded_corpus {
    corpus values;
    int32_t dbcs_type = 0;
    std::vector<int32_t> queries;  // setting queries per value, as the module makes them
    double units = 0;              // katakana units a value, on average (katakana corpus)
    double mean_queries = 0;       // setting queries a value, on average
};

standin::format_function module_format = nullptr;
loaded_corpus katakana[3];
loaded_corpus mixed[3];
bool have_corpus = false;
bool have_mixed = false;
std::vector<std::vector<char>> kakasi_values;  // the Shift-JIS values, NUL-terminated

int32_t format_value(standin::format_function format, const std::string &value, uint8_t *output,
                     int32_t width)
{
    int32_t result_length = 0;
    standin::call_format(format, width, value.data(), static_cast<int32_t>(value.size()), output,
                         width, &result_length);
    return result_length;
}

// The value through the required-work floor, which makes `queries` setting
// queries.
int32_t floor_value(int32_t queries, const std::string &value, uint8_t *output, int32_t width)
{
    int32_t result_length = 0;
    floors::call_with_queries(queries, width, value.data(), static_cast<int32_t>(value.size()), output,
                              width, &result_length);
    return result_length;
}

double mean_bytes(const loaded_corpus &lc)
{
    return static_cast<double>(lc.values.bytes) / static_cast<double>(lc.values.values.size());
}

// ---- per value, in turns: module, floors, peers ----

// Every value of `lc` through `format`, once.
void pass_through(const loaded_corpus &lc, standin::format_function format)
{
    uint8_t output[FIELD];
    for (const std::string &v : lc.values.values)
        benchmark::DoNotOptimize(format_value(format, v, output, FIELD));
}

// Every value through the required-work floor, each with its number of queries.
void pass_required_floor(const loaded_corpus &lc)
{
    uint8_t output[FIELD];
    const std::vector<std::string> &values = lc.values.values;
    for (size_t k = 0; k < values.size(); k++)
        benchmark::DoNotOptimize(floor_value(lc.queries[k], values[k], output, FIELD));
}

std::vector<contestant> per_value_contestants()
{
    std::vector<contestant> cs;
    auto add = [&](const std::string &name, const loaded_corpus &lc, std::function<void()> pass) {
        cs.push_back(lean::contestant_on(name, lc.dbcs_type, lc.values, std::move(pass)));
    };
    for (int e = 0; e < 3; e++) {
        const std::string enc = encoding_option(ENCODINGS[e]);
        const loaded_corpus &k = katakana[e];
        add("module/" + enc, k, [&k] { pass_through(k, module_format); });
        add("required_floor/" + enc, k, [&k] { pass_required_floor(k); });
        add("copy_floor/" + enc, k, [&k] { pass_through(k, floors::copy_floor); });
        if (have_mixed) {
            const loaded_corpus &m = mixed[e];
            add("module/" + enc + "-mixed", m, [&m] { pass_through(m, module_format); });
            add("required_floor/" + enc + "-mixed", m, [&m] { pass_required_floor(m); });
        }
    }
    if (peers::have_kakasi())
        add("kakasi/sjis", katakana[0], [] {
            for (std::vector<char> &v : kakasi_values)
                benchmark::DoNotOptimize(peers::kakasi_value(v.data()));
        });
    if (peers::have_icu())
        add("icu/sjis", katakana[0], [] {
            std::string out;
            for (const std::string &v : katakana[0].values.values)
                benchmark::DoNotOptimize(peers::icu_value(v, out));
        });
    return cs;
}

// ---- a host that does other work between values ----

// The mixed corpus with the caches disturbed: DISTURB_BYTES of other memory
// written (a byte a cache line) before each group of DISTURB_GROUP values,
// and only the formatting of the group timed, so that what the module's
// tables cost where they are no longer in the caches shows beside the
// floor.  Module and floor take each group in turn, each after its own
// disturbance, so that a busy spell falls on both; the first DISTURB_VALUES
// values, DISTURB_PASSES passes, ns a value, the clock's reads included
// (alike for both).
constexpr size_t DISTURB_BYTES = 2 << 20;
constexpr size_t DISTURB_GROUP = 16;
constexpr size_t DISTURB_VALUES = 16384;
constexpr int DISTURB_PASSES = 3;

struct disturbed_figures {
    double module_ns;
    double floor_ns;
};

disturbed_figures disturbed_ns(const loaded_corpus &lc)
{
    static std::vector<uint8_t> other(DISTURB_BYTES);
    lean::answer(1, lc.dbcs_type);
    const std::vector<std::string> &values = lc.values.values;
    const size_t count = std::min(values.size(), DISTURB_VALUES);
    uint8_t output[FIELD];
    double ns[2] = {0, 0};
    for (int pass = 0; pass < DISTURB_PASSES; pass++)
        for (size_t start = 0; start < count; start += DISTURB_GROUP)
            for (int floor = 0; floor < 2; floor++) {
                for (size_t k = 0; k < other.size(); k += 64)
                    other[k] = static_cast<uint8_t>(other[k] + 1);
                benchmark::ClobberMemory();
                const auto t0 = std::chrono::steady_clock::now();
                for (size_t k = start; k < std::min(count, start + DISTURB_GROUP); k++)
                    benchmark::DoNotOptimize(floor ? floor_value(lc.queries[k], values[k], output, FIELD)
                                                   : format_value(module_format, values[k], output, FIELD));
                const auto t1 = std::chrono::steady_clock::now();
                ns[floor] += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
            }
    const double n = static_cast<double>(count) * DISTURB_PASSES;
    return {ns[0] / n, ns[1] / n};
}

void print_disturbed()
{
    std::printf("\ncaches disturbed (%zu MB written before each group of %zu values, the first %zu values,\n"
                "module and floor in turns, %d passes; not a target)  module ns/value  floor ns/value  module/floor\n",
                DISTURB_BYTES >> 20, DISTURB_GROUP, DISTURB_VALUES, DISTURB_PASSES);
    for (int e = 0; e < 3; e++) {
        const disturbed_figures d = disturbed_ns(mixed[e]);
        std::printf("  %-44s %15.1f %15.1f %13.2f\n",
                    (std::string(encoding_option(ENCODINGS[e])) + "-mixed").c_str(), d.module_ns, d.floor_ns,
                    d.module_ns / d.floor_ns);
    }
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

void count_items(benchmark::State &state, size_t values, size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// A value of `length` bytes in a field (and width) of `field` bytes.
void growth(benchmark::State &state, size_t length, int32_t field)
{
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
// its own place; `floor` hands the required floor its queries per value.
void threads_through(benchmark::State &state, standin::format_function format, bool floor)
{
    const loaded_corpus &lc = katakana[0];
    const corpus &c = lc.values;
    const size_t n = c.values.size();
    const size_t start = n * static_cast<size_t>(state.thread_index()) / static_cast<size_t>(state.threads());
    std::vector<std::string> mine;
    std::vector<int32_t> queries;
    mine.reserve(n);
    queries.reserve(n);
    for (size_t k = 0; k < n; k++) {
        mine.push_back(c.values[(start + k) % n]);
        queries.push_back(lc.queries[(start + k) % n]);
    }
    uint8_t output[FIELD];
    for (auto _ : state)
        for (size_t k = 0; k < n; k++)
            benchmark::DoNotOptimize(floor ? floor_value(queries[k], mine[k], output, FIELD)
                                           : format_value(format, mine[k], output, FIELD));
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

// Keeps, of each Google Benchmark's repetitions, the fastest: the machine is
// often shared, and a busy moment only ever slows a run down.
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

void print_per_value(const std::vector<contestant> &cs, int turns)
{
    std::map<std::string, const contestant *> by_name;
    for (const contestant &c : cs)
        by_name[c.name] = &c;
    auto find = [&](const std::string &name) -> const contestant * {
        auto it = by_name.find(name);
        return it == by_name.end() || it->second->ns.empty() ? nullptr : it->second;
    };

    std::printf("corpus: %zu katakana values (mecab-ipadic name and place readings, folded to half-width)",
                katakana[0].values.values.size());
    if (have_mixed)
        std::printf(",\n        %zu mixed values (the names as written, a blank, the half-width reading)",
                    mixed[0].values.values.size());
    std::printf("\n  %-14s %10s %10s %12s %12s\n", "corpus", "bytes/val", "units/val", "queries/val",
                "seg.calls");
    for (int e = 0; e < 3; e++) {
        const loaded_corpus &lc = katakana[e];
        std::printf("  %-14s %10.2f %10.2f %12.2f %12.2f\n", encoding_option(ENCODINGS[e]), mean_bytes(lc), lc.units,
                    lc.mean_queries, (lc.mean_queries - 2) / 2);
    }
    if (have_mixed)
        for (int e = 0; e < 3; e++) {
            const loaded_corpus &lc = mixed[e];
            std::printf("  %-14s %10.2f %10s %12.2f %12.2f\n", (std::string(encoding_option(ENCODINGS[e])) + "-mixed").c_str(),
                        mean_bytes(lc), "", lc.mean_queries, (lc.mean_queries - 2) / 2);
        }

    std::printf("\nper value, width = output_length = %d, lean host; the median of %d runs taken in turns\n",
                FIELD, turns);
    std::printf("  %-34s %10s %10s %17s\n", "", "ns/value", "MB/s in", "runs' range");
    auto row = [&](const std::string &label, const std::string &name) {
        if (const contestant *c = find(name)) {
            const double m = median(c->ns);
            const auto [lo, hi] = std::minmax_element(c->ns.begin(), c->ns.end());
            std::printf("  %-34s %10.1f %10.1f %8.1f - %6.1f\n", label.c_str(), m,
                        static_cast<double>(c->bytes) / static_cast<double>(c->values) / m * 1e3, *lo, *hi);
        }
    };
    for (int e = 0; e < 3; e++) {
        const std::string enc = encoding_option(ENCODINGS[e]);
        row("module " + enc, "module/" + enc);
        row("required-work floor " + enc, "required_floor/" + enc);
        row("copy floor " + enc, "copy_floor/" + enc);
    }
    for (int e = 0; e < 3; e++) {
        const std::string enc = std::string(encoding_option(ENCODINGS[e])) + "-mixed";
        row("module " + enc, "module/" + enc);
        row("required-work floor " + enc, "required_floor/" + enc);
    }
    row("kakasi sjis", "kakasi/sjis");
    row("ICU sjis", "icu/sjis");

    std::printf("\nratios of the medians (same run)          value   target\n");
    auto ratio = [&](const std::string &label, const std::string &slow, const std::string &fast,
                     const char *target) {
        const contestant *s = find(slow);
        const contestant *f = find(fast);
        if (s != nullptr && f != nullptr)
            std::printf("  %-38s %8.2f   %s\n", label.c_str(), median(s->ns) / median(f->ns), target);
    };
    for (int e = 0; e < 3; e++) {
        const std::string enc = encoding_option(ENCODINGS[e]);
        ratio("module / required floor (" + enc + ")", "module/" + enc, "required_floor/" + enc, "<= 1.2");
    }
    for (int e = 0; e < 3; e++) {
        const std::string enc = std::string(encoding_option(ENCODINGS[e])) + "-mixed";
        ratio("module / required floor (" + enc + ")", "module/" + enc, "required_floor/" + enc, "<= 1.25");
    }
    for (int e = 0; e < 3; e++) {
        const std::string enc = encoding_option(ENCODINGS[e]);
        ratio("module / copy floor (" + enc + ")", "module/" + enc, "copy_floor/" + enc, "");
    }
    ratio("kakasi / module (sjis)", "kakasi/sjis", "module/sjis", ">= 7");
    ratio("ICU / module (sjis)", "icu/sjis", "module/sjis", ">= 40");
    for (int e = 0; e < 3; e++) {
        const std::string enc = encoding_option(ENCODINGS[e]);
        const contestant *m = find("module/" + enc);
        const contestant *r = find("required_floor/" + enc);
        const double calls = (katakana[e].mean_queries - 2) / 2;
        if (m != nullptr && r != nullptr && calls > 0)
            std::printf("  %-38s %8.2f   <= 7 ns\n", ("own work ns/syllable (" + enc + ")").c_str(),
                        (median(m->ns) - median(r->ns)) / calls);
    }
}

void print_summary(const std::map<std::string, figure> &figures, const std::vector<int> &thread_counts)
{
    auto find = [&](const std::string &name) -> const figure * {
        auto it = figures.find(name);
        return it == figures.end() || it->second.values_per_second <= 0 ? nullptr : &it->second;
    };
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
    lean::answer(1, DBCS_TYPE_SJIS);
    uint8_t output[FIELD];
    std::printf("samples (sjis):\n");
    for (size_t k = 0; k < 3 && k < katakana[0].values.values.size(); k++) {
        const std::string &v = katakana[0].values.values[k];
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

bool read_one(const std::string &folder, const std::string &name, int32_t dbcs_type, loaded_corpus &lc)
{
    std::string error;
    if (!read_corpus(corpus_path(folder, name), lc.values, error)) {
        std::fprintf(stderr, "drelmox_bench: %s\n", error.c_str());
        return false;
    }
    lc.dbcs_type = dbcs_type;
    return true;
}

bool same_calls(const std::vector<standin::call_record> &a, const std::vector<standin::call_record> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.kind == y.kind && x.group == y.group && x.slot == y.slot && x.first == y.first &&
               x.second == y.second;
    });
}

// How many setting queries the module makes for each value, counted from the
// stand-in host's call records before any timing.  The required-work floor,
// handed that number, must make the same calls in the same order, or no
// figure of it means anything: the program ends.
void count_queries(standin::host &recording, loaded_corpus &lc, bool units)
{
    uint8_t output[FIELD];
    standin::settings() = {};
    standin::set_dbcs_type(lc.dbcs_type);
    floors::keep_context(recording.context());
    double queries = 0;
    size_t unit_count = 0;
    for (const std::string &v : lc.values.values) {
        recording.clear_calls();
        format_value(module_format, v, output, FIELD);
        const std::vector<standin::call_record> calls = recording.calls();
        const auto settings = static_cast<int32_t>(recording.count(standin::call_kind::setting));
        recording.clear_calls();
        floor_value(settings, v, output, FIELD);
        if (!same_calls(calls, recording.calls())) {
            std::fprintf(stderr, "drelmox_bench: the required-work floor's host calls differ from the module's\n");
            std::exit(1);
        }
        lc.queries.push_back(settings);
        queries += settings;
        unit_count += lc.dbcs_type == DBCS_TYPE_EUC ? v.size() / 2 : v.size();
    }
    const auto count = static_cast<double>(lc.values.values.size());
    lc.mean_queries = queries / count;
    lc.units = units ? static_cast<double>(unit_count) / count : 0;
    recording.clear_calls();
}

bool load_corpora(const std::string &folder, standin::host &recording)
{
    for (int e = 0; e < 3; e++)
        if (!read_one(folder, encoding_option(ENCODINGS[e]), dbcs_type_of(ENCODINGS[e]), katakana[e])) {
            std::fprintf(stderr, "  the corpus benchmarks are left out\n");
            return false;
        }
    have_mixed = true;
    for (int e = 0; e < 3 && have_mixed; e++)
        have_mixed = read_one(folder, std::string(encoding_option(ENCODINGS[e])) + "-mixed", dbcs_type_of(ENCODINGS[e]),
                              mixed[e]);
    if (!have_mixed)
        std::fprintf(stderr, "  the mixed corpus is left out\n");
    for (int e = 0; e < 3; e++) {
        count_queries(recording, katakana[e], true);
        if (have_mixed)
            count_queries(recording, mixed[e], false);
    }
    for (const std::string &v : katakana[0].values.values) {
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
    int turns = 21;
    double run_ms = 40;
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            folder = argv[i] + 9;
        else if (std::strncmp(argv[i], "--turns=", 8) == 0)
            turns = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--run_ms=", 9) == 0)
            run_ms = std::max(1.0, std::atof(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());
    if (benchmark::ReportUnrecognizedArguments(arg_count, args.data()))
        return 2;

    // Bound on the stand-in host, which records the calls the floor must
    // match; then handed the lean host for every timed call.
    standin::host recording;
    standin::module module;
    if (!module.load(standin::default_module_path())) {
        std::fprintf(stderr, "drelmox_bench: %s\n", module.error().c_str());
        return 1;
    }
    standin::binding binding = standin::bind(module, recording.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "drelmox_bench: %s\n", binding.error.c_str());
        return 1;
    }
    module_format = binding.format;
    have_corpus = load_corpora(folder, recording);
    recording.record_calls(false);

    lean::host host;
    module.mcn_main(host.context(), 0);
    floors::keep_context(host.context());

    std::string error;
    if (have_corpus && !peers::kakasi_open(error))
        std::fprintf(stderr, "drelmox_bench: %s; its benchmark is left out\n", error.c_str());
    if (have_corpus && !peers::icu_open(error))
        std::fprintf(stderr, "drelmox_bench: %s; its benchmark is left out\n", error.c_str());
    print_samples();

    std::vector<contestant> per_value;
    if (have_corpus) {
        per_value = per_value_contestants();
        take_turns(per_value, turns, run_ms);
    }

    std::vector<int> thread_counts = {1, 2, 4};
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores > 4)
        thread_counts.push_back(cores);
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
    lean::answer(1, DBCS_TYPE_SJIS);
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n== drelmox benchmark summary\n");
    if (have_corpus)
        print_per_value(per_value, turns);
    if (have_mixed)
        print_disturbed();
    print_summary(reporter.figures, thread_counts);
    benchmark::Shutdown();
    return 0;
}
