// Many host threads formatting at once through one loaded module and one
// host context, each thread with settings of its own, changing them from
// value to value: every result equals the one formatted on a single thread.
// Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "module_fixture.h"

namespace {

struct setting {
    int32_t type;
    uint8_t dbcs;
};

const setting settings_used[] = {
    {DBCS_TYPE_SJIS, 1}, {DBCS_TYPE_SJIS, 0}, {DBCS_TYPE_EUC, 1},
    {DBCS_TYPE_EUC, 0},  {DBCS_TYPE_EBCDIC, 1}, {DBCS_TYPE_EBCDIC, 0},
};
constexpr size_t SETTING_COUNT = sizeof settings_used / sizeof settings_used[0];

const char *const values[] = {
    "\xB6\xDE\xAF\xBA\xB3",                  // ｶﾞｯｺｳ in Shift-JIS
    "\xBC\xDE\xAC\xBC\xAC\xC1\xAC\xDD",      // ｼﾞｬｼｬﾁｬﾝ
    "\x8E\xB7\x8E\xAC\x8E\xC3\x8E\xA8 ab",   // EUC-JP ｷｬﾃｨ
    "\x8D\x53\x86\xBE\x56\x8A\x83\x40\x58",  // EBCDIC ｼｬｶﾞｯｺｳ, 40, ｰ
    "\xB7\xDE\xA7\xC3\xDE\xA8\xAF\xAC  x",   // rows missing, blanks inside
    "plain ASCII text",
};
constexpr size_t VALUE_COUNT = sizeof values / sizeof values[0];
constexpr int32_t WIDTH = 24;

struct result {
    std::string field;
    int32_t length;
    bool operator==(const result &) const = default;
};

result format_one(standin::format_function format, const setting &s, const char *value)
{
    standin::set_dbcs_type(s.type);
    standin::set_dbcs(s.dbcs);
    char out[WIDTH];
    result r;
    format_checked(format, WIDTH, value, static_cast<int32_t>(std::strlen(value)), out,
                         WIDTH, &r.length);
    r.field.assign(out, WIDTH);
    return r;
}

}  // namespace

class threads : public module_test {};

TEST_F(threads, results_equal_the_single_threaded_ones)
{
    // The call record's lock would make the threads take turns.
    host.record_calls(false);

    result expected[SETTING_COUNT][VALUE_COUNT];
    for (size_t s = 0; s < SETTING_COUNT; s++)
        for (size_t v = 0; v < VALUE_COUNT; v++)
            expected[s][v] = format_one(binding.format, settings_used[s], values[v]);

    // The first mark of the settings group is then stored while the threads
    // run.
    host.clear_marks();

    constexpr int THREADS = 12;
    constexpr int ROUNDS = 2000;
    // The threads start together: each counts itself in and waits for the
    // rest by spinning (std::latch, which sleeps on the atomic, now and then
    // misses its wake-up in the Windows build under Wine and hangs the test).
    std::atomic<int> arrived{0};
    std::atomic<int> wrong{0};
    std::atomic<int> wrong_list{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < THREADS; t++) {
        pool.emplace_back([&, t] {
            arrived.fetch_add(1);
            while (arrived.load() < THREADS)
                std::this_thread::yield();
            for (int k = 0; k < ROUNDS; k++) {
                const size_t s = static_cast<size_t>(t + k) % SETTING_COUNT;
                const size_t v = static_cast<size_t>(t * 7 + k) % VALUE_COUNT;
                if (!(format_one(binding.format, settings_used[s], values[v]) == expected[s][v]))
                    wrong++;
                if (k % 50 == 0) {
                    auto *list = static_cast<const uint8_t *>(
                        binding.catalogue(standin::CATALOGUE_ROUTINES));
                    if (list == nullptr ||
                        standin::read_at<standin::format_function>(list, 8) != binding.format)
                        wrong_list++;
                }
            }
        });
    }
    for (std::thread &t : pool)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(wrong_list.load(), 0);
    EXPECT_EQ(host.mark(4), 1);
}
