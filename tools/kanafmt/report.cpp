#include "tools/kanafmt/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "kana/kana_segment.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/record_reader.h"

namespace {

constexpr size_t MAX_SEQUENCES = 1 << 16;
constexpr size_t REPORT_TOP = 10;

// A message about record `line` of `file`.
void print_message(const std::string &file, uint64_t line, const std::string &what)
{
    std::fprintf(stderr, "kanafmt: %s:%" PRIu64 ": %s\n", file.c_str(), line, what.c_str());
}

}  // namespace

void input_tally::add(const input_tally &later)
{
    errors += later.errors;
    if (first_error == 0)
        first_error = later.first_error;
    if (later.last_error != 0)
        last_error = later.last_error;
    if (!ended && later.ended) {
        ended = true;
        ended_at = later.ended_at;
        copied_from = later.copied_from;
        unframed = later.unframed;
    }
    copied_bytes += later.copied_bytes;
    copied_records += later.copied_records;
}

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

report::report(const options &o) : o_(o), enc_(encoding_form_of(o.enc))
{
    t_.fields.resize(fields_of(o));
}

bool report::message_shown(uint64_t error) const
{
    return o_.max_messages == ALL_MESSAGES || error <= static_cast<uint64_t>(o_.max_messages);
}

// Whether the next error's message is shown: under --messages, or one that
// ends an input.
bool report::shows(bool ends) const
{
    return message_shown(shown_ + 1) || ends;
}

void report::keep_for_writer()
{
    kept_ = true;
}

void report::error(const std::string &file, uint64_t line, const std::string &what)
{
    add_error(file, line, what, false);
}

void report::formatting_ends(const std::string &file, uint64_t line, uint64_t offset, bool unframed,
                             const std::string &what)
{
    input_tally &in = t_.input;
    in.ended = true;
    in.ended_at = line;
    in.copied_from = offset;
    in.unframed = unframed;
    add_error(file, line, what, true);
}

void report::copied(uint64_t bytes, uint64_t records)
{
    t_.input.copied_bytes += bytes;
    t_.input.copied_records += records;
}

void report::add_error(const std::string &file, uint64_t line, const std::string &what, bool ends)
{
    t_.counts.errors++;
    input_tally &in = t_.input;
    in.errors++;
    if (in.first_error == 0)
        in.first_error = line;
    in.last_error = line;
    if (!shows(ends))
        return;
    shown_++;
    if (kept_)
        t_.messages.push_back({line, what, false, warning_kind::count, ends});
    else
        print_message(file, line, what);
}

void report::warning(const std::string &file, uint64_t line, warning_kind kind, const std::string &what)
{
    bool &warned = warned_[static_cast<size_t>(kind)];
    if (warned)
        return;
    warned = true;
    if (kept_)
        t_.messages.push_back({line, what, true, kind});
    else
        print_message(file, line, what);
}

void report::begin_input()
{
    for (bool &w : warned_)
        w = false;
    next_input_ = true;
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

namespace {

// What a piece of a result is, as far as the report counts it.
enum class kana_kind { none, halfwidth, fullwidth, unfoldable, hiragana, count };

// The full-width kana of JIS X 0208 by their row and cell (ku, ten): row 4
// the hiragana ぁ to ん, row 5 the katakana ァ to ヶ, and ー at row 1 cell 28.
kana_kind jis_kana(int row, int cell)
{
    if (row == 4 && cell >= 1 && cell <= 83)
        return kana_kind::hiragana;
    if (row == 1 && cell == 28)
        return kana_kind::fullwidth;
    if (row != 5 || cell < 1 || cell > 86)
        return kana_kind::none;
    // ヮ ヰ ヱ ヵ ヶ have no half-width form.
    return cell == 78 || cell == 80 || cell == 81 || cell == 85 || cell == 86 ? kana_kind::unfoldable
                                                                             : kana_kind::fullwidth;
}

// The kind of a two-byte character of Shift-JIS or EUC-JP.
kana_kind double_byte_kana(kana_encoding e, uint8_t lead, uint8_t trail)
{
    if (e == kana_encoding::euc_jp)
        return lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE ? jis_kana(lead - 0xA0, trail - 0xA0)
                                                                            : kana_kind::none;
    // Shift-JIS leads 81 to 84 hold rows 1 to 8, two rows each: trails 40 to
    // 9E (without 7F) the odd row, 9F to FC the even one.
    if (lead < 0x81 || lead > 0x84 || trail < 0x40 || trail == 0x7F || trail > 0xFC)
        return kana_kind::none;
    const int odd_row = 2 * (lead - 0x81) + 1;
    if (trail >= 0x9F)
        return jis_kana(odd_row + 1, trail - 0x9F + 1);
    return jis_kana(odd_row, trail - 0x40 + 1 - (trail > 0x7F ? 1 : 0));
}

}  // namespace

// The kana a result still holds, found by walking it as the module segments
// its input: half-width katakana without a row are units the module left;
// a multi-byte character is passed over whole (in EUC-JP, a unit), and
// counted when it is a full-width kana; with double-byte mode off every
// byte of Shift-JIS stands alone.  The
// runs of them are counted by what they are.
void report::result(size_t field, std::string_view result, bool cut)
{
    field_tally &f = t_.fields[field];
    f.formatted++;
    f.cut += cut;
    if (enc_.ebcdic)
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(result.data());
    const int32_t n = static_cast<int32_t>(result.size());
    const uint8_t dbcs = o_.dbcs ? 1 : 0;
    const int32_t w = enc_.unit_width;
    bool seen[static_cast<size_t>(kana_kind::count)] = {};
    int32_t run = 0;  // the current run of kana
    int32_t run_end = 0;
    auto close_run = [&]() {
        if (run_end > run)
            count_sequence(f, result.substr(static_cast<size_t>(run), static_cast<size_t>(run_end - run)));
    };
    auto in_run = [&](int32_t at, int32_t length, kana_kind kind) {
        seen[static_cast<size_t>(kind)] = true;
        if (run_end != at) {
            close_run();
            run = at;
        }
        run_end = at + length;
    };
    int32_t i = 0;
    while (i < n) {
        const int32_t s = kana_unit_count(dbcs, enc_.encoding, w, p + i, n - i);
        if (s < 0) {
            const int32_t length = std::min(-s, n - i);
            if (length == 2)
                if (const kana_kind kind = double_byte_kana(enc_.encoding, p[i], p[i + 1]); kind != kana_kind::none)
                    in_run(i, 2, kind);
            i += length;
            continue;
        }
        // An EUC-JP unit that is no katakana may be a two-byte character.
        for (int32_t u = 0; u < s && i + w <= n; u++, i += w) {
            if (enc_.katakana_unit(p + i))
                in_run(i, w, kana_kind::halfwidth);
            else if (w == 2)
                if (const kana_kind kind = double_byte_kana(enc_.encoding, p[i], p[i + 1]); kind != kana_kind::none)
                    in_run(i, 2, kind);
        }
        if (i + w > n)
            i = n;  // a lone EUC-JP byte at the end
    }
    close_run();
    f.leftover_values += seen[static_cast<size_t>(kana_kind::halfwidth)];
    f.fullwidth_values += seen[static_cast<size_t>(kana_kind::fullwidth)];
    f.unfoldable_values += seen[static_cast<size_t>(kana_kind::unfoldable)];
    f.hiragana_values += seen[static_cast<size_t>(kana_kind::hiragana)];
}

void report::hand_over(tally &into)
{
    std::swap(into, t_);
    t_.counts = {};
    t_.messages.clear();
    t_.input = {};
    shown_ = 0;
    t_.fields.resize(fields_of(o_));
    for (field_tally &f : t_.fields) {
        f.formatted = f.cut = f.leftover_values = f.other_sequences = 0;
        f.fullwidth_values = f.unfoldable_values = f.hiragana_values = 0;
        f.sequences.clear();
        f.order.clear();
    }
    begin_input();  // a worker warns once a chunk; the writer once an input
}

void report::take_in(const tally &chunk, const std::string &file)
{
    for (const message &m : chunk.messages) {
        if (m.warning) {
            warning(file, m.line, m.kind, m.what);
        } else if (shows(m.ends)) {
            shown_++;
            print_message(file, m.line, m.what);
        }
    }
    t_.counts += chunk.counts;
    if (next_input_)
        inputs_.emplace_back(file, input_tally{});
    next_input_ = false;
    inputs_.back().second.add(chunk.input);
    for (size_t i = 0; i < chunk.fields.size(); i++) {
        const field_tally &from = chunk.fields[i];
        field_tally &to = t_.fields[i];
        to.formatted += from.formatted;
        to.cut += from.cut;
        to.leftover_values += from.leftover_values;
        to.fullwidth_values += from.fullwidth_values;
        to.unfoldable_values += from.unfoldable_values;
        to.hiragana_values += from.hiragana_values;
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
    if (c.errors > shown_)
        std::fprintf(stderr, "kanafmt: %" PRIu64 " further errors not shown\n", c.errors - shown_);
    if (!o_.report)
        return;
    std::fprintf(stderr, "kanafmt report (%s, double-byte mode %s)\n", enc_.name(),
                 o_.dbcs ? "on" : "off");
    if (!has_fields(o_)) {
        std::fprintf(stderr, "  values read              %" PRIu64 "\n", c.read);
        std::fprintf(stderr, "  values written           %" PRIu64 "\n", c.written);
        std::fprintf(stderr, "  values with errors       %" PRIu64 "\n", c.errors);
        print_inputs("value");
        print_field(t_.fields[0], "  ", conv);
        return;
    }
    // The header is a record, as messages number it.
    const char *header = o_.header ? "  (headers included)" : "";
    std::fprintf(stderr, "  records read             %" PRIu64 "%s\n", c.read, header);
    std::fprintf(stderr, "  records written          %" PRIu64 "%s\n", c.written, header);
    std::fprintf(stderr, "  errors                   %" PRIu64 "\n", c.errors);
    print_inputs("record");
    for (size_t i = 0; i < t_.fields.size(); i++) {
        std::fprintf(stderr, "  %s\n", chosen_label(o_, i).c_str());
        std::fprintf(stderr, "    values formatted         %" PRIu64 "\n", t_.fields[i].formatted);
        print_field(t_.fields[i], "    ", conv);
    }
}

// Each input with errors, or copied unchanged from where its formatting
// ended; `unit` is what the messages number.
void report::print_inputs(const char *unit) const
{
    for (const auto &[file, in] : inputs_) {
        if (in.errors == 0)
            continue;
        std::fprintf(stderr, "  input %s\n", file.c_str());
        if (in.errors == 1)
            std::fprintf(stderr, "    errors                 1, in %s %" PRIu64 "\n", unit, in.first_error);
        else
            std::fprintf(stderr, "    errors                 %" PRIu64 ", the first in %s %" PRIu64 ", the last in %s %"
                                 PRIu64 "\n", in.errors, unit, in.first_error, unit, in.last_error);
        if (!in.ended)
            continue;
        const std::string from = offset_text(in.copied_from);
        std::fprintf(stderr, "    copied unchanged       from %s %" PRIu64 " at %s: %" PRIu64 " bytes", unit,
                     in.ended_at, from.c_str(), in.copied_bytes);
        if (in.unframed)
            std::fprintf(stderr, ", not read as records\n");
        else
            std::fprintf(stderr, ", %" PRIu64 " %s%s\n", in.copied_records, unit, in.copied_records == 1 ? "" : "s");
    }
}

void report::print_field(const field_tally &f, const char *indent, converter &conv) const
{
    std::fprintf(stderr, "%scut short by the width   %" PRIu64 "\n", indent, f.cut);
    if (enc_.ebcdic) {
        std::fprintf(stderr, "%skatakana left unconverted: not counted in EBCDIC, where its bytes\n"
                             "%scannot be told from the ASCII romaji\n", indent, indent);
        return;
    }
    const char *fold_hint = o_.fold ? "" : o_.utf8 ? "  (--fold converts them)" : "  (in UTF-8 input, --utf8 --fold converts them)";
    std::fprintf(stderr, "%sstill holding katakana   %" PRIu64 "  (half-width, without a row)\n", indent,
                 f.leftover_values);
    std::fprintf(stderr, "%sfull-width katakana      %" PRIu64 "%s\n", indent, f.fullwidth_values,
                 f.fullwidth_values > 0 ? fold_hint : "");
    std::fprintf(stderr, "%skana --fold cannot fold  %" PRIu64 "  (ヮ ヰ ヱ ヵ ヶ)\n", indent, f.unfoldable_values);
    std::fprintf(stderr, "%shiragana                 %" PRIu64 "\n", indent, f.hiragana_values);
    std::vector<std::pair<std::string, uint64_t>> top(f.sequences.begin(), f.sequences.end());
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (!top.empty())
        std::fprintf(stderr, "%skana left in the output, most frequent first:\n", indent);
    const size_t shown = o_.report_all ? top.size() : std::min(top.size(), REPORT_TOP);
    for (size_t i = 0; i < shown; i++) {
        std::string text;
        conv.to_utf8(top[i].first, text);
        std::fprintf(stderr, "%s%10" PRIu64 "  %s\n", indent, top[i].second, text.c_str());
    }
    if (shown < top.size())
        std::fprintf(stderr, "%s(%zu kinds in all, %zu not shown; --report=all lists them)\n", indent, top.size(),
                     top.size() - shown);
    if (f.other_sequences > 0)
        std::fprintf(stderr, "%s%10" PRIu64 "  (further kinds, not told apart)\n", indent, f.other_sequences);
}
