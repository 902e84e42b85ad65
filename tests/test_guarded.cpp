// $KANA with every buffer against an inaccessible page: the byte at the scan
// limit is the first byte of such a page, and the output field ends at one
// (or starts right after one), so that a read at or past the limit or a
// write outside the field stops the test.  Many values in all encodings,
// every width around the edges, fields shorter and longer than the width.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/encoding_names.h"
#include "support/guarded_memory.h"
#include "module_fixture.h"

namespace {

constexpr int32_t MAX_VALUE = 24;

struct encoding_case {
    kana_encoding encoding;
    std::vector<uint8_t> pool;  // bytes random values are drawn from
};

// Katakana of the encoding (modifiers, ｯ, the three-unit first units, vowels),
// the EUC-JP lead byte, blanks, ASCII and bytes that are none of these.
const encoding_case encodings[] = {
    {kana_encoding::sjis,
     {0xB7, 0xBC, 0xC1, 0xCB, 0xB3, 0xB1, 0xB6, 0xC3, 0xDD, 0xAF, 0xAC, 0xA7, 0xA8, 0xDE, 0xDF,
      0xB0, 0xA6, 0xA1, 0x8E, 0x20, 0x41, 0x00, 0xFF}},
    {kana_encoding::euc_jp,
     {0x8E, 0x8E, 0x8E, 0x8E, 0xB7, 0xBC, 0xC1, 0xB3, 0xB1, 0xC3, 0xAF, 0xAC, 0xA8, 0xDE, 0xDF,
      0xA4, 0xB4, 0x20, 0x61, 0x8F, 0x00, 0xFF}},
    {kana_encoding::ebcdic,
     {0x87, 0x8D, 0x92, 0x9E, 0x83, 0x81, 0x86, 0x94, 0xBD, 0x56, 0x53, 0x47, 0x48, 0xBE, 0xBF,
      0x58, 0x46, 0x40, 0x20, 0xC1, 0x00, 0xFF}},
};

class guarded : public module_test {
protected:
    void SetUp() override
    {
        module_test::SetUp();
        host.record_calls(false);
    }

    // The field as formatted into ordinary memory, for comparison.
    std::vector<uint8_t> plain(const std::vector<uint8_t> &value, int32_t width, int32_t length,
                               int32_t *result_length)
    {
        std::vector<uint8_t> out(static_cast<size_t>(length > 0 ? length : 0) + 1);
        format_checked(binding.format, width, value.data(),
                             static_cast<int32_t>(value.size()), out.data(), length,
                             result_length);
        out.pop_back();
        return out;
    }

    // Formats `value` with the scan limit at a guard page and the field
    // against one; false, with a failure added, when the result differs from
    // the one in ordinary memory.
    bool fenced(const std::vector<uint8_t> &value, int32_t width, int32_t length,
                bool field_after_guard, const char *encoding)
    {
        const int32_t size = static_cast<int32_t>(value.size());
        const int32_t limit = width < size ? width : size;
        const size_t scanned = limit > 0 ? static_cast<size_t>(limit) : 0;
        uint8_t *in = input_.ending_at_guard(scanned);
        if (scanned > 0)
            std::memcpy(in, value.data(), scanned);
        const size_t field = length > 0 ? static_cast<size_t>(length) : 0;
        uint8_t *out = field_after_guard ? output_.starting_at_guard()
                                         : output_.ending_at_guard(field);
        std::memset(out, 0x18, field);

        int32_t result_length = -7;
        const int32_t returned = format_checked(binding.format, width, in, size, out,
                                                      length, &result_length);
        int32_t expected_length;
        std::vector<uint8_t> expected = plain(value, width, length, &expected_length);
        if (returned == 0 && result_length == expected_length &&
            std::memcmp(out, expected.data(), field) == 0)
            return true;
        std::string hex;
        for (uint8_t b : value) {
            char text[4];
            std::snprintf(text, sizeof text, " %02X", b);
            hex += text;
        }
        ADD_FAILURE() << encoding << ", width " << width << ", field " << length
                      << (field_after_guard ? " after a guard" : " before a guard")
                      << ", value" << hex << ": returned " << returned << ", result_length "
                      << result_length << " (plain " << expected_length << ")";
        return false;
    }

    // Every width from 0 to two past the value, fields from three under the
    // width to two over it and the empty and negative ones, both placements.
    bool all_shapes(const std::vector<uint8_t> &value, const char *encoding)
    {
        const int32_t size = static_cast<int32_t>(value.size());
        for (int32_t width = -1; width <= size + 2; width++) {
            for (int32_t length : {width - 3, width - 2, width - 1, width, width + 1, width + 2, 0, -1}) {
                for (bool after : {false, true}) {
                    if (!fenced(value, width, length, after, encoding))
                        return false;
                }
            }
        }
        return true;
    }

    guarded_memory input_{MAX_VALUE};
    guarded_memory output_{4 * MAX_VALUE};
};

std::vector<uint8_t> bytes(const char *s) { return {s, s + std::strlen(s)}; }

}  // namespace

// The guards are real: touching the byte after ending_at_guard(n), or the
// byte before starting_at_guard(), stops the program.
TEST(guarded_memory_death, the_pages_around_the_bytes_are_inaccessible)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    guarded_memory memory(100);
    volatile uint8_t *end = memory.ending_at_guard(1) + 1;
    volatile uint8_t *before = memory.starting_at_guard() - 1;
    memory.ending_at_guard(1)[0] = 1;
    memory.starting_at_guard()[0] = 1;
    EXPECT_DEATH((void)*end, "");
    EXPECT_DEATH(*before = 0, "");
    memory.set_read_only(true);
    volatile uint8_t *first = memory.starting_at_guard();
    EXPECT_EQ(*first, 1);
    EXPECT_DEATH(*first = 2, "");
    memory.set_read_only(false);
    *first = 2;
    EXPECT_EQ(*first, 2);
}

TEST_F(guarded, values_of_every_kind_in_every_encoding)
{
    const std::vector<uint8_t> fixed[] = {
        bytes("\xB6\xDE\xAF\xBA\xB3"), bytes("\xB7\xDE\xAC"), bytes("\xC3\xA8"),
        bytes("\xB7\xAC\xAC"), bytes("\xBC\xBC\xBC\xBC"), bytes("\xB1  "),
        bytes("\x8E\xB7\x8E\xAC\x8E"), bytes("\x8E\xB7\xA4\xDE"), bytes("\x8E\xB7\x8E\xDE\x8E\xAC"),
        bytes("\x8E\xB1\x8E\xB2\x8E\xB3"), bytes("\x56\x53"), bytes("\x87\xBE\x53"),
        bytes("\x9E\xBF\x55\x81"), bytes("ABC"), bytes(" "), {},
    };
    std::mt19937 random(20261222);
    for (const encoding_case &e : encodings) {
        for (uint8_t dbcs : {1, 0}) {
            standin::set_encoding(e.encoding);
            standin::set_dbcs(dbcs);
            for (const auto &value : fixed)
                ASSERT_TRUE(all_shapes(value, encoding_name(e.encoding)));
            for (int k = 0; k < 60; k++) {
                std::vector<uint8_t> value(random() % (MAX_VALUE + 1));
                for (uint8_t &b : value)
                    b = random() % 4 == 0 ? static_cast<uint8_t>(random())
                                          : e.pool[random() % e.pool.size()];
                ASSERT_TRUE(all_shapes(value, encoding_name(e.encoding)));
            }
        }
    }
}

// The whole scan limit against the guard: a value longer than the width is
// cut there, and the bytes past it lie in the inaccessible page.
TEST_F(guarded, input_past_the_width_is_never_read)
{
    for (const encoding_case &e : encodings) {
        standin::set_encoding(e.encoding);
        for (int32_t width = 0; width <= 12; width++) {
            uint8_t *in = input_.ending_at_guard(static_cast<size_t>(width));
            for (int32_t k = 0; k < width; k++)
                in[k] = e.pool[static_cast<size_t>(k) % e.pool.size()];
            uint8_t *out = output_.ending_at_guard(static_cast<size_t>(width));
            int32_t result_length = -7;
            // input_length says 1000 bytes; only `width` of them are readable.
            EXPECT_EQ(format_checked(binding.format, width, in, 1000, out, width,
                                           &result_length),
                      0);
            EXPECT_GE(result_length, 0);
            EXPECT_LE(result_length, width);
        }
    }
}
