// The host layer on its own: marks, arguments and the settings cell.
#include <gtest/gtest.h>

#include "host_fixture.h"

#include "host/host.h"
#include "standin/standin_host.h"

namespace {

using host_services = host_test;

}  // namespace

TEST_F(host_services, setting_query_goes_through_group_4_slot_19)
{
    standin::set_dbcs_type(DBCS_TYPE_EUC);
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), DBCS_TYPE_EUC);
    EXPECT_EQ(host_setting_byte(SETTING_DBCS), 1);
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, standin::call_kind::setting);
    EXPECT_EQ(calls[0].group, 4);
    EXPECT_EQ(calls[0].slot, 19);
    EXPECT_EQ(calls[0].first, SETTING_DBCS_TYPE);
    EXPECT_EQ(calls[1].first, SETTING_DBCS);
    EXPECT_EQ(host.mark(4), 1);
    for (int g = 0; g < standin::GROUP_COUNT; g++) {
        if (g != 4) {
            EXPECT_EQ(host.mark(g), 0) << "group " << g;
        }
    }
}

TEST_F(host_services, error_goes_through_group_39_slot_4_with_zero)
{
    host_error(ERR_ALLOC_FAILED);
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, standin::call_kind::error);
    EXPECT_EQ(calls[0].group, 39);
    EXPECT_EQ(calls[0].slot, 4);
    EXPECT_EQ(calls[0].first, 1016);
    EXPECT_EQ(calls[0].second, 0);
    EXPECT_EQ(host.mark(39), 1);
}

TEST_F(host_services, alloc_bypasses_the_directory)
{
    void *block = host_alloc(24);
    EXPECT_NE(block, nullptr);
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, standin::call_kind::alloc);
    EXPECT_EQ(calls[0].first, 24);
    EXPECT_EQ(calls[0].second, 0x2006);
    for (int g = 0; g < standin::GROUP_COUNT; g++)
        EXPECT_EQ(host.mark(g), 0);
    host.fail_allocations(true);
    EXPECT_EQ(host_alloc(24), nullptr);
}

TEST_F(host_services, unanswered_setting_reads_as_zero)
{
    standin::settings().answer = false;
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), 0);
    EXPECT_EQ(host_setting_byte(SETTING_DBCS), 0);
    EXPECT_EQ(host.count(standin::call_kind::setting), 2u);
}

TEST_F(host_services, a_mark_already_set_stays_one)
{
    host_setting_int(SETTING_DBCS_TYPE);
    host_setting_int(SETTING_DBCS_TYPE);
    EXPECT_EQ(host.mark(4), 1);
}
