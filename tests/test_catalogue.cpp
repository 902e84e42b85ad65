// The routine catalogue through the loaded module: the lists it builds in
// host memory, byte by byte, and what it does when the host has none.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "module_fixture.h"

using standin::pointer_at;
using standin::read_at;

namespace {

constexpr uint8_t FILL[8] = {standin::ALLOC_FILL, standin::ALLOC_FILL, standin::ALLOC_FILL,
                             standin::ALLOC_FILL, standin::ALLOC_FILL, standin::ALLOC_FILL,
                             standin::ALLOC_FILL, standin::ALLOC_FILL};

// The host saw only `count` allocations of 16 bytes with the module's flags,
// and no directory call marked a group.
void expect_only_allocations(const standin::host &host, size_t count)
{
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), count);
    for (const auto &c : calls) {
        EXPECT_EQ(c.kind, standin::call_kind::alloc);
        EXPECT_EQ(c.first, 16);
        EXPECT_EQ(c.second, 0x2006);
    }
    for (int g = 0; g < standin::GROUP_COUNT; g++)
        EXPECT_EQ(host.mark(g), 0) << "group " << g;
}

}  // namespace

using catalogue = module_test;

TEST_F(catalogue, other_kinds_give_null_without_a_host_call)
{
    for (int32_t kind : {0, 3, 4, -1, -2, INT32_MIN, INT32_MAX})
        EXPECT_EQ(binding.catalogue(kind), nullptr) << "kind " << kind;
    EXPECT_TRUE(host.calls().empty());
    for (int g = 0; g < standin::GROUP_COUNT; g++)
        EXPECT_EQ(host.mark(g), 0) << "group " << g;
}

TEST_F(catalogue, name_list)
{
    const auto *a = static_cast<const uint8_t *>(binding.catalogue(standin::CATALOGUE_NAMES));
    const auto *b = static_cast<const uint8_t *>(binding.catalogue(standin::CATALOGUE_NAMES));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);

    // Count 1, bytes 4 to 7 as the allocator left them, the routine_info.
    for (const uint8_t *list : {a, b}) {
        EXPECT_EQ(read_at<int32_t>(list, 0), 1);
        EXPECT_EQ(std::memcmp(list + 4, FILL, 4), 0);
    }
    EXPECT_EQ(std::memcmp(a, b, 16), 0);

    // One allocation of 16 bytes each, with the flags; no directory call.
    expect_only_allocations(host, 2);
}

TEST_F(catalogue, routine_info)
{
    const auto *names = static_cast<const uint8_t *>(binding.catalogue(standin::CATALOGUE_NAMES));
    ASSERT_NE(names, nullptr);
    const uint8_t *info = pointer_at(names, 8);
    ASSERT_NE(info, nullptr);
    uint8_t expected[64] = {'$', 'K', 'A', 'N', 'A'};
    const uint16_t values[3] = {1, 200, 8};
    std::memcpy(expected + 38, values, sizeof values);
    for (size_t k = 0; k < sizeof expected; k++)
        EXPECT_EQ(info[k], expected[k]) << "byte " << k;
}

TEST_F(catalogue, routine_list)
{
    const auto *a = static_cast<const uint8_t *>(binding.catalogue(standin::CATALOGUE_ROUTINES));
    const auto *b = static_cast<const uint8_t *>(binding.catalogue(standin::CATALOGUE_ROUTINES));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);

    // The head slot as the allocator left it, then the one routine.
    for (const uint8_t *list : {a, b}) {
        EXPECT_EQ(std::memcmp(list, FILL, 8), 0);
        EXPECT_EQ(read_at<standin::format_function>(list, 8), binding.format);
    }
    EXPECT_EQ(std::memcmp(a + 8, b + 8, 8), 0);

    // 8 + 8 x 1 bytes each, with the flags; no directory call.
    expect_only_allocations(host, 2);

    // The entry is the routine that formats.
    uint8_t out[3];
    int32_t result_length;
    format_checked(read_at<standin::format_function>(a, 8), 3, "\xBC", 1, out, 3,
                         &result_length);
    EXPECT_EQ(std::memcmp(out, "SHI", 3), 0);
}

TEST_F(catalogue, allocation_failure_is_reported_once_and_gives_null)
{
    host.fail_allocations(true);
    for (int32_t kind : {standin::CATALOGUE_NAMES, standin::CATALOGUE_ROUTINES}) {
        host.clear_calls();
        host.clear_marks();
        EXPECT_EQ(binding.catalogue(kind), nullptr) << "kind " << kind;
        auto calls = host.calls();
        ASSERT_EQ(calls.size(), 2u) << "kind " << kind;
        EXPECT_EQ(calls[0].kind, standin::call_kind::alloc);
        EXPECT_EQ(calls[1].kind, standin::call_kind::error);
        EXPECT_EQ(calls[1].group, 39);
        EXPECT_EQ(calls[1].slot, 4);
        EXPECT_EQ(calls[1].first, 1016);
        EXPECT_EQ(calls[1].second, 0);
        EXPECT_EQ(host.mark(39), 1);
    }
    host.fail_allocations(false);
    EXPECT_NE(binding.catalogue(standin::CATALOGUE_NAMES), nullptr);
}
