// The host layer on its own: marks, arguments and the settings cell.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host_fixture.h"

#include "host/host.h"
#include "standin/standin_host.h"
#include "support/guarded_memory.h"

namespace {

using host_services = host_test;

// Points the host context's group marks at `marks` (GROUP_COUNT bytes).
void use_marks(standin::host &host, uint8_t *marks)
{
    std::memcpy(static_cast<uint8_t *>(host.context()) + standin::CONTEXT_GROUP_MARKS, &marks,
                sizeof marks);
}

// A setting service that keeps the cell as it came, then fills all eight
// bytes of it.
thread_local uint8_t cell_on_entry[8];

void fill_whole_cell(void *cell, int32_t, int32_t, int32_t)
{
    std::memcpy(cell_on_entry, cell, sizeof cell_on_entry);
    std::memset(cell, 0xFF, 8);
}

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

// A host whose threads all have the same settings (kanafmt's) answers
// them on every thread, whatever a thread's own, until the recording is
// set again; settings that do not answer leave the cell as it is.
TEST_F(host_services, settings_answered_alike_on_every_thread)
{
    host.record_calls(false);
    host.answer_every_thread({0, DBCS_TYPE_EUC});
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), DBCS_TYPE_EUC);
    EXPECT_EQ(host_setting_byte(SETTING_DBCS), 0);
    int32_t other_type = -1;
    std::thread([&] { other_type = host_setting_int(SETTING_DBCS_TYPE); }).join();
    EXPECT_EQ(other_type, DBCS_TYPE_EUC);
    host.answer_every_thread({1, DBCS_TYPE_EBCDIC, false});
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), 0);
    EXPECT_EQ(host_setting_byte(SETTING_DBCS), 0);
    host.record_calls(true);
    standin::set_dbcs_type(DBCS_TYPE_EBCDIC);
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), DBCS_TYPE_EBCDIC);
}

// A mark that is already 1 is not stored again, so that threads on many
// cores do not keep moving the marks' cache line.  The marks lie on a
// read-only page here: a store would stop the test.
TEST_F(host_services, a_mark_already_set_is_not_written_again)
{
    guarded_memory marks(standin::GROUP_COUNT);
    uint8_t *m = marks.starting_at_guard();
    std::memset(m, 1, standin::GROUP_COUNT);
    use_marks(host, m);
    marks.set_read_only(true);
    standin::set_dbcs_type(DBCS_TYPE_EUC);
    EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), DBCS_TYPE_EUC);
    host_error(ERR_ALLOC_FAILED);
    marks.set_read_only(false);
    EXPECT_EQ(host.count(standin::call_kind::setting), 1u);
    EXPECT_EQ(host.count(standin::call_kind::error), 1u);
}

// Any other value of the mark becomes 1, and no other mark changes.
TEST_F(host_services, a_mark_of_any_other_value_becomes_one)
{
    for (uint8_t before : {0x00, 0x02, 0x80, 0xFF}) {
        uint8_t m[standin::GROUP_COUNT];
        for (int g = 0; g < standin::GROUP_COUNT; g++)
            m[g] = g == HOST_GROUP_SETTINGS || g == HOST_GROUP_ERRORS ? before : static_cast<uint8_t>(g * 7);
        use_marks(host, m);
        host_setting_byte(SETTING_DBCS);
        EXPECT_EQ(m[HOST_GROUP_SETTINGS], 1) << "before " << int(before);
        EXPECT_EQ(m[HOST_GROUP_ERRORS], before);
        host_error(ERR_ALLOC_FAILED);
        EXPECT_EQ(m[HOST_GROUP_ERRORS], 1) << "before " << int(before);
        for (int g = 0; g < standin::GROUP_COUNT; g++) {
            if (g != HOST_GROUP_SETTINGS && g != HOST_GROUP_ERRORS) {
                EXPECT_EQ(m[g], static_cast<uint8_t>(g * 7)) << "group " << g;
            }
        }
    }
}

// Every query hands the host all eight bytes of the cell cleared, even after
// a host that filled all eight, and reads the answer from its first byte or
// its first four.
TEST_F(host_services, every_query_passes_an_eight_byte_cell_cleared_to_zero)
{
    host.set_service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING,
                     reinterpret_cast<void *>(&fill_whole_cell));
    for (int round = 0; round < 2; round++) {
        std::memset(cell_on_entry, 0x3C, sizeof cell_on_entry);
        EXPECT_EQ(host_setting_byte(SETTING_DBCS), 0xFF);
        for (uint8_t b : cell_on_entry)
            EXPECT_EQ(b, 0);
        std::memset(cell_on_entry, 0x3C, sizeof cell_on_entry);
        EXPECT_EQ(host_setting_int(SETTING_DBCS_TYPE), -1);
        for (uint8_t b : cell_on_entry)
            EXPECT_EQ(b, 0);
    }
}
