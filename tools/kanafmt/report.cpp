#include "tools/kanafmt/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "kana/kana_segment.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/fields.h"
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
    return *this;
}

namespace {

size_t fields_of(const options &o)
{
    return o.separator != 0 ? o.columns.size() : std::max<size_t>(1, o.fields.size());
}

}  // namespace

report::report(const options &o) : o_(o)
{
    t_.fields.resize(fields_of(o));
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

void report::count_sequence(field_tally &f, std::string_view key)
{
    if (auto it = f.sequences.find(std::string(key)); it != f.sequences.end()) {
        it->second++;
    } else if (kept_) {
        f.order.emplace_back(key);
        f.sequences.emplace(key, 1);
    } else if (f.sequences.size() < MAX_SEQUENCES) {
        f.sequences.emplace(key, 1);
    } else {
        f.other_sequences++;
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
void report::result(size_t field, std::string_view result, bool cut)
{
    field_tally &f = t_.fields[field];
    f.formatted++;
    f.cut += cut;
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
            count_sequence(f, result.substr(static_cast<size_t>(run), static_cast<size_t>(run_end - run)));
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
    f.leftover_values += any;
}

void report::hand_over(tally &into)
{
    std::swap(into, t_);
    t_.counts = {};
    t_.messages.clear();
    t_.fields.resize(fields_of(o_));
    for (field_tally &f : t_.fields) {
        f.formatted = f.cut = f.leftover_values = f.other_sequences = 0;
        f.sequences.clear();
        f.order.clear();
    }
}

void report::take_in(const tally &chunk, const std::string &file, uint64_t base)
{
    for (const message &m : chunk.messages)
        error(file, base + m.line, m.what);
    // error() above counted the messages; the rest of the chunk's errors
    // count without one.
    t_.counts += chunk.counts;
    t_.counts.errors -= chunk.messages.size();
    for (size_t i = 0; i < chunk.fields.size(); i++) {
        const field_tally &from = chunk.fields[i];
        field_tally &to = t_.fields[i];
        to.formatted += from.formatted;
        to.cut += from.cut;
        to.leftover_values += from.leftover_values;
        for (const std::string &key : from.order) {
            const uint64_t count = from.sequences.find(key)->second;
            if (auto it = to.sequences.find(key); it != to.sequences.end())
                it->second += count;
            else if (to.sequences.size() < MAX_SEQUENCES)
                to.sequences.emplace(key, count);
            else
                to.other_sequences += count;
        }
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
    if (!has_fields(o_)) {
        std::fprintf(stderr, "  values read              %" PRIu64 "\n", c.read);
        std::fprintf(stderr, "  values written           %" PRIu64 "\n", c.written);
        std::fprintf(stderr, "  values with errors       %" PRIu64 "\n", c.errors);
        print_field(t_.fields[0], "  ", conv);
        return;
    }
    std::fprintf(stderr, "  records read             %" PRIu64 "\n", c.read);
    std::fprintf(stderr, "  records written          %" PRIu64 "\n", c.written);
    std::fprintf(stderr, "  errors                   %" PRIu64 "\n", c.errors);
    for (size_t i = 0; i < t_.fields.size(); i++) {
        std::fprintf(stderr, "  %s\n", chosen_label(o_, i).c_str());
        std::fprintf(stderr, "    values formatted         %" PRIu64 "\n", t_.fields[i].formatted);
        print_field(t_.fields[i], "    ", conv);
    }
}

void report::print_field(const field_tally &f, const char *indent, converter &conv) const
{
    std::fprintf(stderr, "%scut short by the width   %" PRIu64 "\n", indent, f.cut);
    if (o_.enc == kana_encoding::ebcdic) {
        std::fprintf(stderr, "%skatakana left unconverted: not counted in EBCDIC, where its bytes\n"
                             "%scannot be told from the ASCII romaji\n", indent, indent);
        return;
    }
    std::fprintf(stderr, "%sstill holding katakana   %" PRIu64 "\n", indent, f.leftover_values);
    std::vector<std::pair<std::string, uint64_t>> top(f.sequences.begin(), f.sequences.end());
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (!top.empty())
        std::fprintf(stderr, "%skatakana left in the output, most frequent first:\n", indent);
    for (size_t i = 0; i < top.size() && i < REPORT_TOP; i++) {
        std::string shown;
        conv.to_utf8(top[i].first, shown);
        std::fprintf(stderr, "%s%10" PRIu64 "  %s\n", indent, top[i].second, shown.c_str());
    }
    if (top.size() > REPORT_TOP)
        std::fprintf(stderr, "%s(%zu kinds in all)\n", indent, top.size());
    if (f.other_sequences > 0)
        std::fprintf(stderr, "%s%10" PRIu64 "  (further kinds, not told apart)\n", indent, f.other_sequences);
}
