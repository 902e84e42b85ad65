#include "tools/kanafmt/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "kana/kana_segment.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/options.h"

namespace {

constexpr int MAX_MESSAGES = 20;
constexpr size_t MAX_SEQUENCES = 1 << 16;
constexpr size_t REPORT_TOP = 10;

}  // namespace

value_counts &value_counts::operator+=(const value_counts &c)
{
    read += c.read;
    written += c.written;
    bytes += c.bytes;
    errors += c.errors;
    cut += c.cut;
    leftover_values += c.leftover_values;
    return *this;
}

void report::keep_for_writer()
{
    kept_ = true;
}

void report::error(const std::string &file, uint64_t line, const std::string &what)
{
    t_.counts.errors++;
    if (t_.counts.errors > MAX_MESSAGES)
        return;
    if (kept_)
        t_.messages.push_back({line, what});
    else
        std::fprintf(stderr, "kanafmt: %s:%" PRIu64 ": %s\n", file.c_str(), line, what.c_str());
}

void report::count_sequence(std::string_view key)
{
    if (auto it = t_.sequences.find(std::string(key)); it != t_.sequences.end()) {
        it->second++;
    } else if (kept_) {
        t_.order.emplace_back(key);
        t_.sequences.emplace(key, 1);
    } else if (t_.sequences.size() < MAX_SEQUENCES) {
        t_.sequences.emplace(key, 1);
    } else {
        other_sequences_++;
    }
}

// Whether the unit at p is a half-width katakana with a romaji (A6 to DF;
// the JIS X 0201 punctuation A1 to A5 has none): in Shift-JIS the byte
// itself, in EUC-JP 8E and such a byte.
static bool katakana_unit(int32_t encoding, const uint8_t *p)
{
    const uint8_t kana = encoding == DBCS_TYPE_EUC ? p[1] : p[0];
    return (encoding != DBCS_TYPE_EUC || p[0] == EUC_SS2) && kana >= 0xA6 && kana <= 0xDF;
}

// The katakana a result still holds, found by walking it as the module
// segments its input: a multi-byte character is passed over whole, never
// taken for katakana; with double-byte mode off every byte stands alone.
void report::result(std::string_view result, bool cut)
{
    t_.counts.cut += cut;
    if (o_.enc == kana_encoding::ebcdic)
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(result.data());
    const int32_t n = static_cast<int32_t>(result.size());
    const uint8_t dbcs = o_.dbcs ? 1 : 0;
    const int32_t enc = dbcs_type_of(o_.enc);
    const int32_t w = o_.enc == kana_encoding::euc_jp ? 2 : 1;
    bool any = false;
    int32_t run = 0;  // the current run of katakana units
    int32_t run_end = 0;
    auto close_run = [&]() {
        if (run_end > run) {
            any = true;
            count_sequence(result.substr(static_cast<size_t>(run), static_cast<size_t>(run_end - run)));
        }
    };
    int32_t i = 0;
    while (i < n) {
        const int32_t s = kana_segment(dbcs, enc, w, p + i, n - i);
        if (s < 0) {
            i += std::min(-s, n - i);
            continue;
        }
        for (int32_t u = 0; u < s && i + w <= n; u++, i += w) {
            if (!katakana_unit(enc, p + i))
                continue;
            if (run_end != i) {
                close_run();
                run = i;
            }
            run_end = i + w;
        }
        if (i + w > n)
            i = n;  // a lone EUC-JP byte at the end
    }
    close_run();
    t_.counts.leftover_values += any;
}

void report::hand_over(tally &into)
{
    std::swap(into, t_);
    t_.counts = {};
    t_.messages.clear();
    t_.sequences.clear();
    t_.order.clear();
}

void report::take_in(const tally &chunk, const std::string &file, uint64_t base)
{
    for (const message &m : chunk.messages)
        error(file, base + m.line, m.what);
    // error() above counted the messages; the rest of the chunk's errors
    // count without one.
    t_.counts += chunk.counts;
    t_.counts.errors -= chunk.messages.size();
    for (const std::string &key : chunk.order) {
        const uint64_t count = chunk.sequences.find(key)->second;
        if (auto it = t_.sequences.find(key); it != t_.sequences.end())
            it->second += count;
        else if (t_.sequences.size() < MAX_SEQUENCES)
            t_.sequences.emplace(key, count);
        else
            other_sequences_ += count;
    }
}

void report::print(converter &conv) const
{
    const value_counts &c = t_.counts;
    if (c.errors > MAX_MESSAGES)
        std::fprintf(stderr, "kanafmt: %" PRIu64 " further errors not shown\n", c.errors - MAX_MESSAGES);
    if (!o_.report)
        return;
    std::fprintf(stderr, "kanafmt report (%s, double-byte mode %s)\n", encoding_name(o_.enc),
                 o_.dbcs ? "on" : "off");
    std::fprintf(stderr, "  values read              %" PRIu64 "\n", c.read);
    std::fprintf(stderr, "  values written           %" PRIu64 "\n", c.written);
    std::fprintf(stderr, "  values with errors       %" PRIu64 "\n", c.errors);
    std::fprintf(stderr, "  cut short by the width   %" PRIu64 "\n", c.cut);
    if (o_.enc == kana_encoding::ebcdic) {
        std::fprintf(stderr, "  katakana left unconverted: not counted in EBCDIC, where its bytes\n"
                             "  cannot be told from the ASCII romaji\n");
        return;
    }
    std::fprintf(stderr, "  still holding katakana   %" PRIu64 "\n", c.leftover_values);
    std::vector<std::pair<std::string, uint64_t>> top(t_.sequences.begin(), t_.sequences.end());
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (!top.empty())
        std::fprintf(stderr, "  katakana left in the output, most frequent first:\n");
    for (size_t i = 0; i < top.size() && i < REPORT_TOP; i++) {
        std::string shown;
        conv.to_utf8(top[i].first, shown);
        std::fprintf(stderr, "  %10" PRIu64 "  %s\n", top[i].second, shown.c_str());
    }
    if (top.size() > REPORT_TOP)
        std::fprintf(stderr, "  (%zu kinds in all)\n", top.size());
    if (other_sequences_ > 0)
        std::fprintf(stderr, "  %10" PRIu64 "  (further kinds, not told apart)\n", other_sequences_);
}
