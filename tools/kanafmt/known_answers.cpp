#include "tools/kanafmt/known_answers.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "kana/kana_encoding.h"
#include "kana/kana_table.h"
#include "support/plain_format.h"
#include "tools/kanafmt/call_watch.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/settings.h"
#include "tools/kanafmt/show.h"

namespace {

constexpr kana_encoding ENCODINGS[] = {kana_encoding::sjis, kana_encoding::euc_jp, kana_encoding::ebcdic};

// Bytes after the field that the routine must leave as they are.
constexpr size_t FENCE = 16;
constexpr uint8_t FENCE_BYTE = 0xA5;
// The field before the call, so that a byte the routine leaves unwritten shows.
constexpr uint8_t UNWRITTEN = 0xC3;

// The values are written as text of the pieces below, turned into each
// encoding's bytes by in_encoding(): a JIS X 0201 katakana byte (A1 .. DF)
// is the katakana, an ASCII digit, capital letter or blank is itself, and
// the marks below stand for the encodings' own characters.
constexpr char KANJI = '\x01';        // 東: a double-byte character, an EBCDIC section of one
constexpr char KANJI_PAIR = '\x02';   // 東京: two of them, one EBCDIC section
constexpr char RARE = '\x03';         // EUC-JP SS3 and two bytes; Shift-JIS a lead byte alone; EBCDIC an open section
constexpr char LONG_SECTION = '\x04'; // an EBCDIC section of seven characters; elsewhere seven kanji

void append_ascii(std::string &out, kana_encoding e, char c)
{
    if (e != kana_encoding::ebcdic) {
        out += c;
        return;
    }
    // Code page 290: digits F0 .. F9, the blank 40, capitals in three runs.
    uint8_t b = 0x40;
    if (c >= '0' && c <= '9')
        b = static_cast<uint8_t>(0xF0 + (c - '0'));
    else if (c >= 'A' && c <= 'I')
        b = static_cast<uint8_t>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R')
        b = static_cast<uint8_t>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z')
        b = static_cast<uint8_t>(0xE2 + (c - 'S'));
    out += static_cast<char>(b);
}

void append_kanji(std::string &out, kana_encoding e, int count)
{
    static const char *const sjis[] = {"\x93\x8C", "\x8B\x9E"};
    static const char *const euc[] = {"\xC5\xEC", "\xB5\xFE"};
    static const char *const ebcdic[] = {"\x45\x8C", "\x45\x7A"};
    if (e == kana_encoding::ebcdic)
        out += '\x0E';
    for (int k = 0; k < count; k++)
        out += e == kana_encoding::sjis ? sjis[k % 2] : e == kana_encoding::euc_jp ? euc[k % 2] : ebcdic[k % 2];
    if (e == kana_encoding::ebcdic)
        out += '\x0F';
}

std::string in_encoding(kana_encoding e, std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0xA1 && b <= 0xDF) {
            if (e == kana_encoding::euc_jp)
                out += static_cast<char>(EUC_SS2);
            out += e == kana_encoding::ebcdic ? static_cast<char>(kana_ebcdic_of_jis[b - 0xA0]) : c;
        } else if (c == KANJI) {
            append_kanji(out, e, 1);
        } else if (c == KANJI_PAIR) {
            append_kanji(out, e, 2);
        } else if (c == LONG_SECTION) {
            append_kanji(out, e, 7);
        } else if (c == RARE) {
            out += e == kana_encoding::euc_jp ? "\x8F\xB0\xA1" : e == kana_encoding::sjis ? "\x81" : "\x0E\x45\x8C";
        } else {
            append_ascii(out, e, c);
        }
    }
    return out;
}

// The pieces one after another (in place of operator+, whose inlined
// copies g++ 12 warns of wrongly).
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string s;
    for (std::string_view p : pieces)
        s.append(p);
    return s;
}

std::string jis_of_row(int32_t r)
{
    std::string s;
    for (int32_t u = 0; u < kana_row_units(kana_syllables[r]); u++)
        s += static_cast<char>(kana_syllables[r].jis[u]);
    return s;
}

// kanafmt's own call: the field holds at most three bytes a value byte.
int32_t field_for(int32_t width, size_t length)
{
    return static_cast<int32_t>(std::min<int64_t>(width, 3 * static_cast<int64_t>(length)));
}

struct value_list {
    std::vector<known_value> values;

    void add(kana_encoding e, bool dbcs, std::string bytes, int32_t width, int32_t field)
    {
        values.push_back({std::move(bytes), e, dbcs, width, field});
    }

    // At kanafmt's own width and field, three bytes a value byte.
    void add_full(kana_encoding e, bool dbcs, std::string_view text)
    {
        std::string bytes = in_encoding(e, text);
        const auto width = static_cast<int32_t>(3 * bytes.size());
        add(e, dbcs, std::move(bytes), width, width);
    }

    // Alone and in context: after a digit, before a katakana that joins
    // nothing and a letter; between kanji.
    void add_in_context(kana_encoding e, bool dbcs, const std::string &text)
    {
        add_full(e, dbcs, text);
        add_full(e, dbcs, joined({"7", text, "\xB6" "A"}));
        add_full(e, dbcs, joined({"\x01", text, "\x01"}));
    }

    // Every width from none to past the value, each with kanafmt's field,
    // and every field up to past the most the value can become at a width
    // that holds it all.
    void add_cuts(kana_encoding e, bool dbcs, std::string_view text)
    {
        const std::string bytes = in_encoding(e, text);
        const auto n = static_cast<int32_t>(bytes.size());
        for (int32_t width = 0; width <= n + 1; width++)
            add(e, dbcs, bytes, width, field_for(width, bytes.size()));
        for (int32_t field = 0; field <= 3 * n + 4; field++)
            add(e, dbcs, bytes, 3 * n + 4, field);
    }
};

// Every unit the segmentation tells apart: each katakana byte, and for the
// joins the modifiers and the three-unit syllables' parts.
constexpr uint8_t MODIFIERS[] = {0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xDE, 0xDF};
constexpr uint8_t THIRDS[] = {0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB1};

// The mixed texts: names, readings and codes as records hold them.
constexpr std::string_view MIXED[] = {
    "\xC0\xC5\xB6 \xC0\xDB\xB3",                                  // ﾀﾅｶ ﾀﾛｳ
    "\xB7\xC1\xC9\xBC\xDE\xAE\xB3",                               // ｷﾁﾉｼﾞｮｳ
    "\x01\xB6\xDE\xAF\xBA\xB3 123 \x02\xC3\xDE\xDD\xB7",          // 東ｶﾞｯｺｳ 123 東京ﾃﾞﾝｷ
    "A1 \xBC\xAC\xB0\xCE\xDF 0\x03\xB7\xAC",                      // A1 ｼｬｰﾎﾟ 0 (rare) ｷｬ
    "\x04\xCB\xDF\xAC\xDD \x02 \xB3\xDE\xA7\xB2\xB5\xD8\xDD",     // (long) ﾋﾟｬﾝ 東京 ｳﾞｧｲｵﾘﾝ
    "12345678",
    "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE\xBE\xDE\xBF\xDE",  // ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞ
    "\xA6\xDC\xDD\xB0\xAF\xAF\xDE\x01\xDE\xA7 ",                  // ｦﾜﾝｰｯｯﾞ東ﾞｧ and a blank
    "\xCC\xAB\xDD\xC4\xDE \x03",                                  // ﾌｫﾝﾄﾞ, the rare piece last
    "\xBC\xDE\xAE",                                               // ｼﾞｮ
};

// Pieces of every kind for the cuts: a syllable of each length, a kanji,
// the rare piece, a long section, a blank between.
constexpr std::string_view CUT[] = {
    "\xB7\xDE\xAC\xB6\xBC\xAC",                 // ｷﾞｬｶｼｬ
    "\x01\xB7\xAC\x02\xB1",                     // 東ｷｬ東京ｱ
    "\xB6 \x03",                                // ｶ, blank, the rare piece
    "\x04\xB6\xDE",                             // the long section, ｶﾞ
    "A\xCB\xDF\xAE 9\x01",                      // Aﾋﾟｮ 9東
    "\xDD\xDD\xB0\xB0",                         // ﾝﾝｰｰ
};

void add_rows(value_list &l, kana_encoding e, bool dbcs)
{
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        l.add_in_context(e, dbcs, jis_of_row(r));
}

void add_mixed(value_list &l, kana_encoding e, bool dbcs)
{
    for (std::string_view text : MIXED)
        l.add_in_context(e, dbcs, std::string(text));
}

// The lengths where the routine's paths change: fields of 16 to 64 bytes
// and either side, a field that holds the most the value can become and
// one that does not, the eight-byte steps of the trimming, a field of
// blanks only, and EBCDIC sections either side of nine bytes.
void add_lengths(value_list &l, kana_encoding e, bool dbcs, known_set which)
{
    for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 21, 22, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 4096}) {
        // The sample: the fields of 16 to 64 bytes and either side, of the
        // katakana and kanji.
        if (n > 65 && which == known_set::sample)
            break;
        for (std::string_view unit : {std::string_view("\xB6"), std::string_view("\x01"), std::string_view("1"),
                                      std::string_view(" "), std::string_view("\xB6\xDE")}) {
            if (which == known_set::sample && unit != "\xB6" && unit != "\x01")
                continue;
            std::string text;
            while (static_cast<int32_t>(text.size()) < n)
                text.append(unit);
            const std::string bytes = in_encoding(e, text);
            const auto b = static_cast<int32_t>(bytes.size());
            l.add(e, dbcs, bytes, 3 * b, 3 * b);
            l.add(e, dbcs, bytes, 3 * b + 4, 3 * b + 4);
            l.add(e, dbcs, bytes, b, b);
            l.add(e, dbcs, bytes, n, 3 * b);
        }
    }
    for (int32_t k = 0; k <= 18; k++) {
        // The scan's steps at every offset of the field's sixteen bytes.
        const std::string run = joined({"\x01", std::string(static_cast<size_t>(k), '\xB1')});
        for (int32_t tail : {0, 1, 8, 16})
            l.add_full(e, dbcs, joined({run, std::string(static_cast<size_t>(tail), '3')}));
        if (e != kana_encoding::ebcdic)
            continue;
        // Sections of every length, shut and open, in fields either side
        // of the room they need.
        const std::string section = joined({"\x0E", std::string(static_cast<size_t>(k), '\x45')});
        const std::string value = joined({section, "\x0F", in_encoding(e, "12345678\xB6")});
        for (int32_t room : {k + 1, k + 2, k + 9, 16, 17, 18}) {
            l.add(e, dbcs, value, static_cast<int32_t>(value.size()), room);
            l.add(e, dbcs, section, k + 1, room);
        }
    }
    // The host's other calls: nothing to scan, no field, lengths below zero.
    const std::string some = in_encoding(e, "\xB7\xAC");
    for (auto [width, field] : {std::pair{0, 6}, {-1, 6}, {6, 0}, {6, -1}, {-5, -5}, {6, 2}})
        l.add(e, dbcs, some, width, field);
    l.add(e, dbcs, "", 3, 3);
}

void add_joins(value_list &l, kana_encoding e, bool dbcs)
{
    for (int first = 0xA1; first <= 0xDF; first++) {
        const auto f = static_cast<char>(first);
        l.add_in_context(e, dbcs, std::string(1, f));
        for (uint8_t second : MODIFIERS) {
            const std::string pair{f, static_cast<char>(second)};
            l.add_full(e, dbcs, pair);
            l.add_full(e, dbcs, joined({"1", pair, "\xB1"}));
        }
        l.add_full(e, dbcs, std::string{f, '\xB6'});
        for (uint8_t second : {0xDE, 0xDF})
            for (uint8_t third : THIRDS) {
                const std::string three{f, static_cast<char>(second), static_cast<char>(third)};
                l.add_full(e, dbcs, three);
                l.add_full(e, dbcs, joined({"\x01", three, "\xB2"}));
            }
    }
}

// Every pair of bytes, and every byte after each sound-marked syllable that
// may take a third unit, as raw bytes: the routine's one-step tables hold an
// entry for each, which no text of words reaches all of.  In EUC-JP also
// every pair of SS2 units.  Double-byte mode on, where the tables are read.
void add_byte_pairs(value_list &l, kana_encoding e)
{
    for (int b1 = 0; b1 < 256; b1++)
        for (int b2 = 0; b2 < 256; b2++)
            l.add(e, true, std::string{static_cast<char>(b1), static_cast<char>(b2)}, 6, 6);
    const std::string ss2(e == kana_encoding::euc_jp ? 1 : 0, static_cast<char>(EUC_SS2));
    if (e == kana_encoding::euc_jp)
        for (int b1 = 0x80; b1 < 256; b1++)
            for (int b2 = 0x80; b2 < 256; b2++)
                l.add(e, true, joined({ss2, std::string(1, static_cast<char>(b1)), ss2,
                                       std::string(1, static_cast<char>(b2))}), 12, 12);
    for (char first : {'\xB3', '\xB7', '\xBC', '\xC1', '\xCB'})
        for (char mark : {'\xDE', '\xDF'}) {
            const std::string two = in_encoding(e, std::string{first, mark});
            for (int b3 = 0; b3 < 256; b3++) {
                std::string three = joined({two, ss2, std::string(1, static_cast<char>(b3))});
                const auto width = static_cast<int32_t>(3 * three.size());
                l.add(e, true, std::move(three), width, width);
            }
        }
}

std::vector<known_value> build(known_set which)
{
    value_list l;
    for (kana_encoding e : ENCODINGS)
        for (bool dbcs : {true, false}) {
            add_rows(l, e, dbcs);
            add_mixed(l, e, dbcs);
            add_lengths(l, e, dbcs, which);
            if (which == known_set::all) {
                add_joins(l, e, dbcs);
                if (dbcs)
                    add_byte_pairs(l, e);
                for (std::string_view text : CUT)
                    l.add_cuts(e, dbcs, text);
            }
        }
    return std::move(l.values);
}

// The queries of the call at hand on this thread, and the service that
// answers them (the host's own, quiet); a vector of the thread's own, so
// that the check costs no lock a query.
// A routine that has gone wrong may ask without end: past `kept` ids
// (twice those of a sound call) only the count goes on.
struct query_record {
    known_answer *answer = nullptr;
    size_t kept = 0;
};
thread_local query_record queries;
host_get_setting_function answering = nullptr;

void counted_setting(void *cell, int32_t id, int32_t group, int32_t slot)
{
    if (known_answer *a = queries.answer) {
        a->query_count++;
        if (a->queries.size() < queries.kept)
            a->queries.push_back(id);
    }
    answering(cell, id, group, slot);
}

int32_t plain_entry(void *call)
{
    return plain_format(static_cast<format_call *>(call));
}

const char *mode_name(bool dbcs)
{
    return dbcs ? "double-byte mode on" : "double-byte mode off";
}

// A value or a field as --show shows it, in the value's encoding.
class shown_as {
public:
    explicit shown_as(const known_value &v) : conv_(v.enc)
    {
        s_.encoding = &encoding_form_of(v.enc);
        s_.dbcs = v.dbcs;
    }

    std::string value(std::string_view bytes) { return side(bytes, false); }
    std::string result(std::string_view bytes) { return side(bytes, true); }

private:
    std::string side(std::string_view bytes, bool result)
    {
        std::string line;
        show_line show(s_, conv_);
        if (result)
            show.append(line, 0, "", false, bytes, false);
        else
            show.append(line, 0, bytes, false, "", false);
        line.pop_back();  // the line feed
        const size_t tab = line.find('\t');
        return result ? line.substr(tab + 1) : line.substr(0, tab);
    }

    show_settings s_;
    converter conv_;
};

std::string value_words(const known_value &v, shown_as &s)
{
    return joined({"'", s.value(v.bytes), "' (", encoding_name(v.enc), ", ", mode_name(v.dbcs), ", width ",
                   std::to_string(v.width), ", field ", std::to_string(v.field), ")"});
}

// An answer in words: its field up to the last byte that is not a blank (a
// byte left unwritten shows), and what else differs from `other`: a byte
// written past the field, the value returned, the setting queries.
std::string answer_words(const known_value &v, const known_answer &a, const known_answer *other, shown_as &s)
{
    const size_t length = v.field > 0 ? static_cast<size_t>(v.field) : 0;
    const std::string_view field = std::string_view(a.field).substr(0, length);
    const std::string_view past = std::string_view(a.field).substr(length);
    std::string words = joined({"'", s.result(field.substr(0, field.find_last_not_of(' ') + 1)), "' length ",
                                std::to_string(a.result_length)});
    if (other != nullptr && std::string_view(other->field).substr(length) != past)
        words += ", bytes past the field changed";
    if (a.returned != 0)
        words += ", returned " + std::to_string(a.returned);
    if (other != nullptr && (a.queries != other->queries || a.query_count != other->query_count)) {
        words += ", " + std::to_string(a.query_count) + " setting queries";
        if (a.query_count == other->query_count && a.queries.size() <= 8) {
            words += " (ids";
            for (int32_t id : a.queries)
                words += " " + std::to_string(id);
            words += ")";
        }
    }
    return words;
}

}  // namespace

const std::vector<known_value> &known_values(known_set which)
{
    if (which == known_set::all) {
        static const std::vector<known_value> all = build(known_set::all);
        return all;
    }
    static const std::vector<known_value> sample = build(known_set::sample);
    return sample;
}

known_answer_check::known_answer_check(standin::host &host)
    : host_(host), saved_(standin::settings()), recording_(host.recording())
{
    // The plain form asks this program's own copy of the host services.
    host_keep_context(static_cast<host_context *>(host.context()));
    // The host's own entry, put back afterwards as it was (a run's answers
    // its threads alike); meanwhile the quiet one answers each call from
    // this thread's settings, which each value sets.
    setting_service_ = host.service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING);
    host.record_calls(false);
    answering = reinterpret_cast<host_get_setting_function>(host.service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING));
    host.set_service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING, reinterpret_cast<void *>(&counted_setting));
}

known_answer_check::~known_answer_check()
{
    host_.record_calls(recording_);
    host_.set_service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING, setting_service_);
    standin::settings() = saved_;
}

known_answer known_answer_check::call(const known_value &v, standin::format_function format)
{
    standin::set_dbcs(v.dbcs ? 1 : 0);
    standin::set_encoding(v.enc);
    const size_t field = v.field > 0 ? static_cast<size_t>(v.field) : 0;
    std::vector<uint8_t> out(field + FENCE, UNWRITTEN);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(field), out.end(), FENCE_BYTE);
    known_answer a;
    a.result_length = -1;
    queries = {&a, 4 + 4 * v.bytes.size()};
    a.returned = standin::call_format(format, v.width, v.bytes.data(), static_cast<int32_t>(v.bytes.size()),
                                      out.data(), v.field, &a.result_length);
    queries = {};
    a.field.assign(out.begin(), out.end());
    return a;
}

known_answer known_answer_check::expected(const known_value &v)
{
    return call(v, plain_entry);
}

known_answer known_answer_check::given(standin::format_function format, const known_value &v)
{
    return call(v, format);
}

namespace {

// The answer expected for the watched call at hand; read by the watch's
// handler once the call's slot shows it (call_watch.h orders the two).
const known_answer *expected_now = nullptr;

}  // namespace

const known_answer &expected_of_watched_call()
{
    return *expected_now;
}

size_t hold_to_known_answers(standin::format_function format, standin::host &host, known_set which,
                             const std::function<bool(const known_value &, const std::string &)> &answered)
{
    known_answer_check answers(host);
    const std::vector<known_value> &values = known_values(which);
    for (size_t i = 0; i < values.size(); i++) {
        const known_answer expected = answers.expected(values[i]);
        expected_now = &expected;
        known_answer given;
        {
            const watched_call watched(nullptr, i, KNOWN_ANSWER_LIMIT);
            given = answers.given(format, values[i]);
        }
        if (!answered(values[i], same_answer(expected, given) ? std::string()
                                                              : difference_text(values[i], expected, given)))
            return i + 1;
    }
    return values.size();
}

std::string first_check(standin::format_function format, standin::host &host)
{
    std::string wrong;
    hold_to_known_answers(format, host, known_set::sample, [&wrong](const known_value &, const std::string &fault) {
        wrong = fault;
        return fault.empty();
    });
    return wrong;
}

bool same_answer(const known_answer &a, const known_answer &b)
{
    return a.field == b.field && a.result_length == b.result_length && a.returned == b.returned &&
           a.query_count == b.query_count && a.queries == b.queries;
}

std::string difference_text(const known_value &v, const known_answer &expected, const known_answer &given)
{
    shown_as s(v);
    return "$KANA: " + value_words(v, s) + " gives " + answer_words(v, given, &expected, s) + ", not " +
           answer_words(v, expected, &given, s);
}

std::string no_answer_text(const known_value &v, const known_answer &expected, long long seconds)
{
    shown_as s(v);
    return "$KANA: " + value_words(v, s) + " gave no answer within " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds") + "; expected " + answer_words(v, expected, nullptr, s);
}
