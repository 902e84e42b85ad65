// Cost of one syllable lookup: the compile-time index against kana_lookup's
// walk over the rows, per encoding and unit count, for syllables that have a
// row ("hit") and for syllables or bytes that have none ("miss").
//
// Arguments: encoding (0 Shift-JIS, 1 EBCDIC, 2 EUC-JP), count, 1 hit / 0 miss.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/host.h"
#include "kana/kana_lookup.h"
#include "kana/kana_table.h"

namespace {

struct key {
    uint8_t bytes[10];
};

// A key in the encoding's form from JIS X 0201 bytes, blank-filled as the
// format routine fills it.
key make_key(int32_t encoding, const uint8_t *jis, int32_t count)
{
    key k;
    std::memset(k.bytes, 0x20, sizeof k.bytes);
    for (int32_t u = 0; u < count; u++) {
        if (encoding == DBCS_TYPE_EUC) {
            k.bytes[2 * u] = EUC_SS2;
            k.bytes[2 * u + 1] = jis[u];
        } else if (encoding == DBCS_TYPE_EBCDIC) {
            k.bytes[u] = kana_ebcdic_of_jis[jis[u] - 0xA0];
        } else {
            k.bytes[u] = jis[u];
        }
    }
    return k;
}

// Hits: the sequence of every row with `count` units.  Misses: sequences the
// segmentation joins but no row holds, and for one unit bytes without a row.
std::vector<key> keys(int32_t encoding, int32_t count, bool hit)
{
    std::vector<key> out;
    if (hit) {
        for (const kana_row &row : kana_syllables)
            if (kana_row_units(row) == count)
                out.push_back(make_key(encoding, row.jis, count));
        return out;
    }
    static const uint8_t one[][1] = {{0xDE}, {0xDF}, {0xA1}, {0xA5}};
    static const uint8_t two[][2] = {{0xC3, 0xA8}, {0xB6, 0xAC}, {0xC6, 0xA7}, {0xDD, 0xDE}};
    static const uint8_t three[][3] = {{0xB7, 0xDE, 0xA7}, {0xCB, 0xDF, 0xA8}, {0xBC, 0xDF, 0xAC}, {0xB3, 0xDF, 0xA7}};
    for (int i = 0; i < 4; i++)
        out.push_back(make_key(encoding, count == 1 ? one[i] : count == 2 ? two[i] : three[i], count));
    if (count == 1) {
        key ascii;
        std::memset(ascii.bytes, 0x20, sizeof ascii.bytes);
        ascii.bytes[0] = 0x41;
        ascii.bytes[1] = 0x42;
        out.push_back(ascii);
    }
    return out;
}

// The loop alone: what a lookup costs here beyond the harness.
// The compile-time index the one-step tables are derived from, for the
// table the build gives (the SS2 of an EUC-JP key is not checked here).
__attribute__((noinline)) int32_t index_lookup(kana_encoding encoding, int32_t count, const uint8_t *key,
                                               const kana_table *table)
{
    return kana_lookup_coded(kana_form_of(encoding).codes, count, key, table->unit_width);
}

__attribute__((noinline)) int32_t lookup_nothing(kana_encoding, int32_t count, const uint8_t *key,
                                                 const kana_table *)
{
    return key[0] - count;
}

template <int32_t (*Lookup)(kana_encoding, int32_t, const uint8_t *, const kana_table *)>
void bench(benchmark::State &state)
{
    const auto encoding = static_cast<int32_t>(state.range(0));
    const auto count = static_cast<int32_t>(state.range(1));
    kana_table table;
    kana_table_build(&table, encoding_of_dbcs_type(encoding));
    const std::vector<key> ks = keys(encoding, count, state.range(2) != 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lookup(encoding_of_dbcs_type(encoding), count, ks[i].bytes, &table));
        if (++i == ks.size())
            i = 0;
    }
}

void arguments(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"encoding", "count", "hit"});
    for (int64_t encoding : {0, 1, 2})
        for (int64_t count : {1, 2, 3})
            for (int64_t hit : {1, 0})
                b->Args({encoding, count, hit});
}

BENCHMARK(bench<index_lookup>)->Name("index_lookup")->Apply(arguments);
BENCHMARK(bench<kana_lookup>)->Name("kana_lookup")->Apply(arguments);
BENCHMARK(bench<lookup_nothing>)->Name("harness")->Args({0, 1, 1})->Args({2, 3, 1});

}  // namespace

BENCHMARK_MAIN();
