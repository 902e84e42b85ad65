// The loaded module's kana_format held to the routine in its plain form
// (support/plain_format.h).  Whatever the fast paths do, the field bytes (and
// the bytes around it), result_length and the host calls in their order must
// come out the same for every input.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "kana/kana_format.h"
#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"
#include "kana/kana_table.h"
#include "module_fixture.h"
#include "support/plain_format.h"

namespace {

constexpr uint8_t BLANK = 0x20;
constexpr size_t GUARD = 8;        // bytes checked on each side of the field
constexpr uint8_t UNTOUCHED = 0x55;

// Interesting bytes of each encoding: blanks, letters, the bytes that start,
// join and end syllables, bytes that have no row, and the bytes that begin
// and end multi-byte characters (lead bytes, shift-out and shift-in, SS3).
const std::vector<std::vector<uint8_t>> sjis_pieces = {
    {0x20}, {0x41}, {0x8E}, {0xA1}, {0xA6}, {0xA7}, {0xAC}, {0xAF}, {0xB0}, {0xB1}, {0xB3},
    {0xB6}, {0xB7}, {0xBC}, {0xC1}, {0xC3}, {0xCB}, {0xCC}, {0xDD}, {0xDE}, {0xDF},
    {0x97, 0xBC}, {0x81}, {0xFC}, {0x7F}};
const std::vector<std::vector<uint8_t>> ebcdic_pieces = {
    {0x20}, {0x40}, {0x41}, {0x46}, {0x47}, {0x53}, {0x56}, {0x58}, {0x81}, {0x83},
    {0x87}, {0x8D}, {0x92}, {0x9E}, {0xBD}, {0xBE}, {0xBF}, {0xB6}, {0xDE},
    {0x0E}, {0x0F}, {0x0E, 0x45, 0x41, 0x0F}};
const std::vector<std::vector<uint8_t>> euc_pieces = {
    {0x20}, {0x41}, {0x8E}, {0xB4, 0xC1}, {0x8E, 0xA1}, {0x8E, 0xA7}, {0x8E, 0xAC},
    {0x8E, 0xAF}, {0x8E, 0xB0}, {0x8E, 0xB1}, {0x8E, 0xB3}, {0x8E, 0xB7}, {0x8E, 0xBC},
    {0x8E, 0xC1}, {0x8E, 0xC3}, {0x8E, 0xCB}, {0x8E, 0xDD}, {0x8E, 0xDE}, {0x8E, 0xDF}, {0xDE},
    {0x8F}, {0xA1}, {0x8F, 0xB0, 0xA1}};

// A host whose answers change from query to query within one call: the
// encoding and the mode follow a fixed cycle, restarted for every call at
// scripted_start.
thread_local int32_t scripted_start = 0;
thread_local int32_t scripted_queries = 0;

void scripted_setting(void *cell, int32_t id, int32_t, int32_t)
{
    constexpr int32_t dbcs_types[] = {0, 0, 2, 0, 1, 0, 0, 2, 2, 1, 7, 2, 2};
    const int32_t k = scripted_queries++;
    if (id == SETTING_DBCS) {
        const uint8_t dbcs = k % 7 == 3 ? 0 : 1;
        std::memcpy(cell, &dbcs, 1);
    } else if (id == SETTING_DBCS_TYPE) {
        std::memcpy(cell, &dbcs_types[k % std::size(dbcs_types)], 4);
    }
}

class format_plain_test : public module_test {
protected:
    void SetUp() override
    {
        module_test::SetUp();
        host_keep_context(static_cast<host_context *>(host.context()));
    }

    struct outcome {
        std::vector<uint8_t> bytes;  // guard, field, guard
        int32_t result_length;
        std::vector<standin::call_record> calls;
    };

    outcome run(bool plain, const std::vector<uint8_t> &input, int32_t width, int32_t output_length)
    {
        const size_t field = output_length > 0 ? static_cast<size_t>(output_length) : 0;
        outcome out{std::vector<uint8_t>(field + 2 * GUARD, UNTOUCHED), -7, {}};
        host.clear_calls();
        scripted_queries = scripted_start;
        const auto length = static_cast<int32_t>(input.size());
        if (plain) {
            format_call call{};
            call.width = width;
            call.input = input.data();
            call.input_length = length;
            call.output = out.bytes.data() + GUARD;
            call.output_length = output_length;
            call.result_length = -7;
            plain_format(&call);
            out.result_length = call.result_length;
        } else {
            format_checked(binding.format, width, input.data(), length, out.bytes.data() + GUARD,
                                 output_length, &out.result_length);
        }
        out.calls = host.calls();
        return out;
    }

    // Runs both and compares; false (with a failure) when they differ.
    bool same(const std::vector<uint8_t> &input, int32_t width, int32_t output_length)
    {
        const outcome module = run(false, input, width, output_length);
        const outcome plain = run(true, input, width, output_length);
        bool calls_same = module.calls.size() == plain.calls.size();
        for (size_t k = 0; calls_same && k < module.calls.size(); k++)
            calls_same = module.calls[k].kind == plain.calls[k].kind &&
                         module.calls[k].first == plain.calls[k].first &&
                         module.calls[k].group == plain.calls[k].group &&
                         module.calls[k].slot == plain.calls[k].slot;
        if (module.bytes == plain.bytes && module.result_length == plain.result_length && calls_same)
            return true;
        std::string hex;
        for (uint8_t b : input)
            hex.append(" ").append(std::to_string(b));
        ADD_FAILURE() << "input" << hex << ", width " << width << ", output_length " << output_length
                      << ", DBCS_TYPE " << standin::settings().dbcs_type << ", DBCS "
                      << int(standin::settings().dbcs) << ": result " << module.result_length << " vs "
                      << plain.result_length << ", calls " << module.calls.size() << " vs "
                      << plain.calls.size();
        return false;
    }

    // Every input of up to `depth` pieces, in widths and fields around its length.
    bool all_short(const std::vector<std::vector<uint8_t>> &pieces, int depth)
    {
        std::vector<size_t> at;
        for (int d = 0; d <= depth; d++) {
            at.assign(static_cast<size_t>(d), 0);
            while (true) {
                std::vector<uint8_t> input;
                for (size_t p : at)
                    input.insert(input.end(), pieces[p].begin(), pieces[p].end());
                const auto n = static_cast<int32_t>(input.size());
                for (int32_t width : {-1, 0, 1, 2, n, 3 * n, 3 * n + 5})
                    for (int32_t extra : {0, 3, -1})
                        if (!same(input, width, width + extra))
                            return false;
                size_t k = 0;
                while (k < at.size() && ++at[k] == pieces.size())
                    at[k++] = 0;
                if (k == at.size())
                    break;
            }
        }
        return true;
    }

    bool random_long(const std::vector<std::vector<uint8_t>> &pieces, uint32_t seed)
    {
        std::mt19937 random(seed);
        for (int k = 0; k < 3000; k++) {
            std::vector<uint8_t> input;
            const auto count = random() % 40;
            for (uint32_t p = 0; p < count; p++) {
                const auto &piece = pieces[random() % pieces.size()];
                input.insert(input.end(), piece.begin(), piece.end());
            }
            const auto width = static_cast<int32_t>(random() % (3 * input.size() + 8));
            const int32_t output_length = random() % 4 == 0 ? width + static_cast<int32_t>(random() % 9) : width;
            if (!same(input, width, output_length))
                return false;
        }
        return true;
    }
};

struct encoding_case {
    int32_t dbcs_type;
    const std::vector<std::vector<uint8_t>> *pieces;
};

}  // namespace

TEST_F(format_plain_test, same_as_the_plain_routine_in_every_encoding_and_mode)
{
    // Each encoding with its own bytes, and with the bytes of another.
    const encoding_case cases[] = {
        {DBCS_TYPE_SJIS, &sjis_pieces},   {DBCS_TYPE_EBCDIC, &ebcdic_pieces},
        {DBCS_TYPE_EUC, &euc_pieces},     {7, &sjis_pieces},
        {DBCS_TYPE_SJIS, &euc_pieces},    {DBCS_TYPE_EUC, &sjis_pieces},
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        const encoding_case &c = cases[k];
        for (uint8_t dbcs : {uint8_t{1}, uint8_t{0}, uint8_t{2}}) {
            standin::set_dbcs_type(c.dbcs_type);
            standin::set_dbcs(dbcs);
            // Every input of three pieces where it matters most: double-byte
            // mode on, each encoding with its own bytes.
            ASSERT_TRUE(all_short(*c.pieces, k < 3 && dbcs == 1 ? 3 : 2));
            ASSERT_TRUE(random_long(*c.pieces, static_cast<uint32_t>(c.dbcs_type * 10 + dbcs)));
        }
    }
}

TEST_F(format_plain_test, same_when_the_host_leaves_the_cell_as_it_is)
{
    standin::settings().answer = false;
    ASSERT_TRUE(all_short(sjis_pieces, 2));
    ASSERT_TRUE(all_short(euc_pieces, 2));
}

TEST_F(format_plain_test, same_when_the_host_changes_its_answers_within_a_call)
{
    host.set_service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING,
                     reinterpret_cast<void *>(&scripted_setting));
    for (const auto *pieces : {&sjis_pieces, &euc_pieces, &ebcdic_pieces}) {
        ASSERT_TRUE(all_short(*pieces, 3));
        ASSERT_TRUE(random_long(*pieces, 11));
    }
    // Every place in the cycle as the first answer, so that the routine's
    // own query and the table's see each pair of encodings the cycle holds.
    for (scripted_start = 1; scripted_start < 13; scripted_start++) {
        SCOPED_TRACE(scripted_start);
        for (const auto *pieces : {&sjis_pieces, &euc_pieces, &ebcdic_pieces})
            ASSERT_TRUE(all_short(*pieces, 2));
    }
    scripted_start = 0;
}

// trimmed_length compares eight bytes at a time from the end: the same as the
// byte loop for every length and every place of the last non-blank byte, at
// every alignment of the buffer.
TEST(trimmed_length_plain, same_as_the_byte_loop)
{
    std::vector<uint8_t> buffer(80);
    for (size_t offset = 0; offset < 8; offset++) {
        for (size_t length = 0; length + offset <= buffer.size(); length++) {
            for (size_t last = 0; last <= length; last++) {  // last == length: all blanks
                std::memset(buffer.data(), BLANK, buffer.size());
                if (last < length)
                    buffer[offset + last] = last % 2 == 0 ? 'A' : 0x00;
                if (last > 0)
                    buffer[offset] = 0x40;
                size_t plain = length;
                while (plain > 0 && buffer[offset + plain - 1] == BLANK)
                    plain--;
                ASSERT_EQ(trimmed_length(buffer.data() + offset, length), plain)
                    << "offset " << offset << " length " << length << " last " << last;
            }
        }
    }
    EXPECT_EQ(trimmed_length(nullptr, 16), 0u);
}

// copy_padded: the copy cut to the capacity, the blanks after it, a null or
// empty source, overlapping source and destination, and nothing written past
// the capacity.
TEST(copy_padded, copies_pads_and_stays_within_the_capacity)
{
    struct copy_case {
        const char *what;
        int source_at;  // offset in the buffer; -1 the text "XYZUVW", -2 null
        int32_t source_length;
        int destination_at;
        int32_t capacity;
        const char *buffer_after;
        int32_t copied;
    };
    const copy_case cases[] = {
        {"shorter than the capacity", -1, 2, 0, 5, "XY   fghijkl", 2},
        {"cut to the capacity", -1, 6, 1, 4, "aXYZUfghijkl", 4},
        {"null source", -2, 3, 2, 3, "ab   fghijkl", 0},
        {"empty source", -1, 0, 0, 4, "    efghijkl", 0},
        {"negative source length", -1, -3, 0, 2, "  cdefghijkl", 0},
        {"capacity 0", -1, 3, 0, 0, "abcdefghijkl", 0},
        {"negative capacity", -1, 3, 0, -4, "abcdefghijkl", 0},
        {"overlapping, forward", 0, 4, 2, 4, "ababcdghijkl", 4},
        {"overlapping, backward", 2, 4, 0, 6, "cdef  ghijkl", 4},
    };
    for (const copy_case &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[13] = "abcdefghijkl";
        const uint8_t *source = c.source_at == -2   ? nullptr
                                : c.source_at == -1 ? reinterpret_cast<const uint8_t *>("XYZUVW")
                                                    : buffer + c.source_at;
        EXPECT_EQ(copy_padded(source, c.source_length, buffer + c.destination_at, c.capacity), c.copied);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 12), c.buffer_after);
    }
}
