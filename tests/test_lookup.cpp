// Lookup: the rows repeated sequences resolve to, the cases without a row,
// and the module's indexed lookup against the plain walk over the rows for
// every key that can make a difference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "host/host.h"
#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"
#include "kana/kana_syllable.h"
#include "kana/kana_table.h"

namespace {

// The lookup through the compile-time index, for the three tables the build
// gives; any other table is walked, the index not describing it.
int32_t index_lookup(kana_encoding encoding, int32_t count, const uint8_t *key, const kana_table *table)
{
    const bool euc = encoding == kana_encoding::euc_jp;
    const kana_code_map *codes = nullptr;
    if (table->entries[0] == kana_bytes_sjis[0] && table->unit_width == 1 && !euc)
        codes = &kana_codes_sjis;
    else if (table->entries[0] == kana_bytes_ebcdic[0] && table->unit_width == 1 && !euc)
        codes = &kana_codes_ebcdic;
    else if (table->entries[0] == kana_bytes_euc[0] && table->unit_width == 2 && euc)
        codes = &kana_codes_euc;
    if (codes == nullptr || count < 1 || count > 3)
        return kana_lookup(encoding, count, key, table);
    if (table->unit_width == 2 && key[0] != EUC_SS2)
        return -1;
    return kana_lookup_coded(codes, count, key, table->unit_width);
}

// The table for a SETTING_DBCS_TYPE answer, turned into an encoding as the
// format routine turns it.
kana_table built(int32_t setting)
{
    kana_table table;
    kana_table_build(&table, encoding_of_dbcs_type(setting));
    return table;
}

class lookup : public ::testing::Test {
protected:
    // The key for JIS X 0201 units in the encoding's form, ending right before
    // an unreadable page.
    int32_t find(int32_t encoding, const std::vector<uint8_t> &jis)
    {
        std::vector<uint8_t> key;
        for (uint8_t u : jis) {
            if (encoding == DBCS_TYPE_EUC)
                key.push_back(EUC_SS2);
            key.push_back(encoding == DBCS_TYPE_EBCDIC ? kana_ebcdic_of_jis[u - 0xA0] : u);
        }
        return find_bytes(encoding, static_cast<int32_t>(jis.size()), key);
    }

    int32_t find_bytes(int32_t encoding, int32_t count, const std::vector<uint8_t> &key)
    {
        kana_table table = built(encoding);
        return kana_lookup(encoding_of_dbcs_type(encoding), count, guard.place(key.data(), key.size()), &table);
    }

    guarded_memory guard{64};
};

struct lookup_case {
    std::vector<uint8_t> jis;
    int32_t row;
};

const lookup_case cases[] = {
    // Repeated sequences and their winners: the first row for one unit, the
    // last row for two and three.
    {{0xBC}, 55},        {{0xC1}, 56},        {{0xC2}, 57},        {{0xCC}, 94},
    {{0xBA}, 102},       {{0xDD}, 148},       {{0xBC, 0xAC}, 24},  {{0xBC, 0xAD}, 25},
    {{0xBC, 0xAE}, 26},  {{0xBC, 0xAA}, 27},  {{0xC1, 0xAC}, 32},  {{0xC1, 0xAD}, 33},
    {{0xC1, 0xAA}, 34},  {{0xC1, 0xAE}, 35},  {{0xBC, 0xDE}, 91},  {{0xBC, 0xDE, 0xAC}, 62},
    {{0xBC, 0xDE, 0xAD}, 63}, {{0xBC, 0xDE, 0xAA}, 64}, {{0xBC, 0xDE, 0xAE}, 65},
    // Sequences of one row, and sequences of none.
    {{0xAF}, 51},              {{0xB0}, 155},       {{0xA7}, 143},       {{0xA6}, 137},
    {{0xB7, 0xDE}, 67},        {{0xB3, 0xDE}, 97},  {{0xB3, 0xDE, 0xA7}, 58},
    {{0xC1, 0xDE, 0xA8}, 13},  {{0xCB, 0xDF, 0xAC}, 0},
    {{0xC3, 0xA8}, -1},        {{0xB6, 0xAC}, -1},  {{0xC6, 0xA7}, -1},  {{0xB7, 0xDE, 0xA7}, -1},
    {{0xDE}, -1},              {{0xDF}, -1},        {{0xA1}, -1},        {{0xA5}, -1},
};

TEST_F(lookup, rows_found_in_every_encoding)
{
    for (int32_t encoding : {DBCS_TYPE_SJIS, DBCS_TYPE_EBCDIC, DBCS_TYPE_EUC}) {
        for (const lookup_case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "encoding " << encoding << " units "
                                              << c.jis.size() << " first " << int{c.jis[0]});
            EXPECT_EQ(find(encoding, c.jis), c.row);
        }
    }
}

TEST_F(lookup, encoding_specific_keys)
{
    // EUC-JP: later units compare on their kana byte only, the first on both.
    EXPECT_EQ(find_bytes(DBCS_TYPE_EUC, 2, {0x8E, 0xB7, 0x8E, 0xDE}), 67);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EUC, 2, {0x8E, 0xB7, 0xA4, 0xDE}), 67);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EUC, 1, {0x8F, 0xB7}), -1);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EUC, 1, {0xB7, 0xB7}), -1);
    // EBCDIC bytes, and a Shift-JIS byte that is no EBCDIC katakana.
    EXPECT_EQ(find_bytes(DBCS_TYPE_EBCDIC, 2, {0x8D, 0x53}), 24);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EBCDIC, 1, {0x56}), 51);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EBCDIC, 1, {0x46}), 137);
    EXPECT_EQ(find_bytes(DBCS_TYPE_EBCDIC, 1, {0xC1}), -1);
    EXPECT_EQ(find_bytes(DBCS_TYPE_SJIS, 1, {0x41}), -1);
    EXPECT_EQ(find_bytes(DBCS_TYPE_SJIS, 1, {0x20}), -1);
}

TEST(lookup_count, outside_one_to_three_finds_nothing)
{
    const uint8_t key[10] = {0xBC, 0xDE, 0xAC, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    for (int32_t encoding : {DBCS_TYPE_SJIS, DBCS_TYPE_EBCDIC, DBCS_TYPE_EUC}) {
        kana_table table = built(encoding);
        for (int32_t count : {0, 4, -1, 7})
            EXPECT_EQ(kana_lookup(encoding_of_dbcs_type(encoding), count, key, &table), -1) << count;
    }
}

// ---- The index against the walk ----------------------------------------

// At a kana-byte offset a row slot holds a unit of the encoding or NUL, so
// every other byte compares unequal to all rows alike: counts 1 and 2 try
// all 256 values, count 3 the units, NUL, 8E and a few other bytes (the code
// the index gives a byte is the same at every offset, so counts 1 and 2 have
// tried it for all 256).
std::vector<uint8_t> bytes_that_matter(const kana_table &table)
{
    bool in[256] = {};
    const int32_t w = table.unit_width;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        for (int32_t u = 0; u < 3 && table.entries[r][u * w + w - 1] != 0; u++)
            in[table.entries[r][u * w + w - 1]] = true;
    for (uint8_t b : {0x00, 0x20, 0x8E, 0xA1, 0xFF})
        in[b] = true;
    std::vector<uint8_t> out;
    for (int32_t b = 0; b < 256; b++)
        if (in[b])
            out.push_back(static_cast<uint8_t>(b));
    return out;
}

struct equality_checker {
    kana_encoding encoding;
    const kana_table *table;
    int32_t failures = 0;
    int64_t keys = 0;

    void check(int32_t count, const uint8_t *key)
    {
        keys++;
        int32_t fast = index_lookup(encoding, count, key, table);
        int32_t walk = kana_lookup(encoding, count, key, table);
        if (fast != walk && failures++ < 10) {
            ::testing::Message bytes;
            for (int32_t i = 0; i < count * table->unit_width; i++)
                bytes << " " << int{key[i]};
            ADD_FAILURE() << "encoding " << dbcs_type_of(encoding) << " count " << count << " key" << bytes
                          << ": index " << fast << ", walk " << walk;
        }
    }

    // Every key of counts 1 to 3.  The first byte of the first unit in EUC-JP
    // is one of all 256 (count 1) or of `firsts`; the first bytes of later
    // units, which neither compares, alternate between 8E and another byte.
    void all_keys(const std::vector<uint8_t> &matter)
    {
        const int32_t w = table->unit_width;
        const std::vector<uint8_t> euc_firsts{0x8E, 0x00, 0xA4};
        uint8_t key[10];
        std::memset(key, 0x20, sizeof key);
        auto first_bytes = [&](int32_t count, auto body) {
            if (w == 1)
                return body();
            const std::vector<uint8_t> all = count == 1 ? std::vector<uint8_t>(256) : euc_firsts;
            for (size_t i = 0; i < all.size(); i++) {
                key[0] = count == 1 ? static_cast<uint8_t>(i) : all[i];
                body();
            }
        };
        int64_t n = 0;
        auto later_first = [&] {
            if (w == 2)
                key[2] = key[4] = (n++ & 1) ? 0x8E : 0xA4;
        };
        first_bytes(1, [&] {
            for (int32_t a = 0; a < 256; a++) {
                key[w - 1] = static_cast<uint8_t>(a);
                check(1, key);
            }
        });
        first_bytes(2, [&] {
            for (int32_t a = 0; a < 256; a++)
                for (int32_t b = 0; b < 256; b++) {
                    key[w - 1] = static_cast<uint8_t>(a);
                    key[2 * w - 1] = static_cast<uint8_t>(b);
                    later_first();
                    check(2, key);
                }
        });
        first_bytes(3, [&] {
            for (uint8_t a : matter)
                for (uint8_t b : matter)
                    for (uint8_t c : matter) {
                        key[w - 1] = a;
                        key[2 * w - 1] = b;
                        key[3 * w - 1] = c;
                        later_first();
                        check(3, key);
                    }
        });
    }
};

struct pairing {
    int32_t setting;   // the table is built for this
    int32_t encoding;  // the lookups are made with this
};

TEST(lookup_index, equals_the_walk_for_every_key)
{
    // The agreeing pairs the format routine makes, and the pairs a host that
    // changes the setting between the routine's two reads would make.
    const pairing pairings[] = {
        {0, 0}, {1, 1}, {2, 2}, {-1, -1}, {0, 1}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {2, 1},
    };
    for (const pairing &p : pairings) {
        SCOPED_TRACE(::testing::Message() << "table " << p.setting << ", encoding " << p.encoding);
        kana_table table = built(p.setting);
        equality_checker checker{encoding_of_dbcs_type(p.encoding), &table};
        checker.all_keys(bytes_that_matter(table));
        EXPECT_EQ(checker.failures, 0);
        EXPECT_GT(checker.keys, 65536);
    }
}

// A table the build did not make is searched row by row.
TEST(lookup_index, table_of_other_bytes_is_walked)
{
    static uint8_t copy[KANA_ROW_COUNT][KANA_SJIS_SLOT];
    std::memcpy(copy, kana_bytes_sjis, sizeof copy);
    copy[55][0] = 0x41;  // row 55 now holds the letter A
    kana_table table;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        table.entries[r] = copy[r];
    table.unit_width = 1;
    const uint8_t a[1] = {0x41};
    const uint8_t shi[1] = {0xBC};
    EXPECT_EQ(kana_lookup(kana_encoding::sjis, 1, a, &table), 55);
    EXPECT_EQ(kana_lookup(kana_encoding::sjis, 1, shi, &table), 104);
    equality_checker checker{kana_encoding::sjis, &table};
    checker.all_keys(bytes_that_matter(table));
    EXPECT_EQ(checker.failures, 0);
}

// What the format loop does at a position by the segmentation rule itself
// and the lookup, double-byte mode on: the row found (or -1, the bytes
// copied unchanged) and the bytes taken; a piece that reaches past the scan
// limit takes more than are left.
struct plain_result {
    int32_t row;
    int32_t length;
};

plain_result plain_step(kana_encoding encoding, const uint8_t *p, int32_t remaining)
{
    const int32_t w = kana_form_of(encoding).unit_width;
    const int32_t s = kana_unit_count(1, encoding, w, p, remaining);
    if (s == -1)
        return {-1, 1};
    if (s < -1)
        return {-1, -s};
    int32_t row = -1;
    if (w == 1 || p[0] == EUC_SS2)
        row = kana_lookup_coded(kana_form_of(encoding).codes, s, p, w);
    return {row, row < 0 ? w : s * w};
}

// The one step of the format loop (kana_step_entry and kana_step_rare,
// tables derived at compile time) against the segmentation rule followed by
// the index lookup, for every pair of first bytes, every third byte after a
// pair that may take one (else a few), every number of bytes left up to past
// the third unit; in EUC-JP, each unit with and without SS2 after the first.
// Where the step leaves the position to the plain step, so does the loop;
// that happens only where a multi-byte piece may start.
template <kana_encoding Encoding>
int32_t one_step_failures()
{
    constexpr int32_t w = kana_form_of(Encoding).unit_width;
    const uint8_t few[] = {0x00, 0x0E, 0x0F, 0x20, 0x53, 0x8E, 0xAC, 0xBE, 0xDE};
    std::vector<uint8_t> every(256);
    for (int32_t b = 0; b < 256; b++)
        every[b] = static_cast<uint8_t>(b);
    int32_t failures = 0;
    for (int32_t b1 = 0; b1 < 256; b1++)
        for (int32_t b2 = 0; b2 < 256; b2++) {
            const uint8_t first[2] = {static_cast<uint8_t>(b1), static_cast<uint8_t>(b2)};
            const bool thirds = kana_unit_count(1, kana_form_of(Encoding).steps, 1, first, 2) == 2;
            const std::vector<uint8_t> third_bytes = thirds ? every : std::vector<uint8_t>(std::begin(few), std::end(few));
            for (uint8_t b3 : third_bytes)
                for (int32_t ss2 = 0; ss2 < (w == 2 ? 4 : 1); ss2++)
                    for (int32_t remaining = w; remaining <= 3 * w + 1; remaining++) {
                        uint8_t p[8] = {};
                        const uint8_t kana[3] = {first[0], first[1], b3};
                        for (int32_t u = 0; u < 3; u++) {
                            if (w == 2)
                                p[2 * u] = u == 0 || (ss2 >> (u - 1) & 1) ? EUC_SS2 : 0xB4;
                            p[u * w + w - 1] = kana[u];
                        }
                        const uint32_t entry = kana_step_entry<Encoding>(p, p + remaining - 1);
                        const plain_result expected = plain_step(Encoding, p, remaining);
                        if (entry & KANA_STEP_PLAIN) {
                            if (!kana_piece_may_start(kana_form_of(Encoding).steps, p[w - 1]) &&
                                failures++ < 5)
                                ADD_FAILURE() << "bytes " << b1 << " " << b2 << ": left to the plain step";
                            continue;
                        }
                        kana_step step{static_cast<int32_t>(entry & KANA_STEP_ROW) - 1,
                                       static_cast<int32_t>(entry >> KANA_STEP_UNITS_SHIFT) * w};
                        if (entry & KANA_STEP_RARE)
                            step = kana_step_rare<Encoding>(entry, p, remaining);
                        if ((step.row != expected.row || step.length != expected.length) && failures++ < 5)
                            ADD_FAILURE() << "bytes " << b1 << " " << b2 << " " << int(b3) << ", SS2 "
                                          << ss2 << ", remaining " << remaining << ": row " << step.row
                                          << " length " << step.length << ", expected " << expected.row
                                          << " " << expected.length;
                    }
        }
    return failures;
}

// EUC-JP's first bytes other than SS2 (kana_euc_other) against the
// segmentation rule, before every second byte and a few after it, with
// every number of bytes left from one.  The loop copies length bytes where
// that many are left, and leaves the rest to the plain step.
int32_t euc_other_failures()
{
    const uint8_t few[] = {0x00, 0x20, 0x8E, 0xA4, 0xDE};
    int32_t failures = 0;
    for (int32_t b0 = 0; b0 < 256; b0++) {
        if (b0 == EUC_SS2)
            continue;
        const int32_t length = kana_euc_other.length[b0];
        for (int32_t b1 = 0; b1 < 256; b1++)
            for (uint8_t b2 : few)
                for (uint8_t b3 : few)
                    for (int32_t remaining = 1; remaining <= 4; remaining++) {
                        const uint8_t p[4] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), b2, b3};
                        const plain_result expected = plain_step(kana_encoding::euc_jp, p, remaining);
                        const bool copied = length != 0 && length <= remaining;
                        if (copied && (expected.row != -1 || expected.length != length) && failures++ < 5)
                            ADD_FAILURE() << "EUC-JP bytes " << b0 << " " << b1 << ", remaining " << remaining
                                          << ": copies " << length << ", expected length " << expected.length;
                        if (!copied && !(b0 == EUC_SS3 || (length == 2 && remaining == 1)) && failures++ < 5)
                            ADD_FAILURE() << "EUC-JP byte " << b0 << ", remaining " << remaining
                                          << ": left to the plain step";
                    }
    }
    return failures;
}

TEST(syllable_step, same_as_segmentation_and_lookup_for_every_pair_of_bytes)
{
    EXPECT_EQ(euc_other_failures(), 0);
    EXPECT_EQ(one_step_failures<kana_encoding::sjis>(), 0);
    EXPECT_EQ(one_step_failures<kana_encoding::ebcdic>(), 0);
    EXPECT_EQ(one_step_failures<kana_encoding::euc_jp>(), 0);
}

}  // namespace
