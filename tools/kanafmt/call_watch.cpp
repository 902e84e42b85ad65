#include "tools/kanafmt/call_watch.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/kanafmt/options.h"

namespace {

// The slots of every thread that called, kept for the life of the program
// (the watching thread reads them until the program ends).
struct slots {
    std::mutex mutex;
    std::deque<watch_slot> all;
};

slots &the_slots()
{
    static slots *s = new slots;
    return *s;
}

void watch(late_handler handler)
{
    using clock = std::chrono::steady_clock;
    struct seen {
        uint64_t state;
        clock::time_point since;
    };
    std::vector<seen> last;
    constexpr auto tick = std::chrono::milliseconds(100);
    slots &s = the_slots();
    for (;;) {
        std::this_thread::sleep_for(tick);
        const clock::time_point now = clock::now();
        const std::lock_guard<std::mutex> lock(s.mutex);
        last.resize(s.all.size(), seen{0, now});
        for (size_t i = 0; i < s.all.size(); i++) {
            const uint64_t state = s.all[i].state.load(std::memory_order_acquire);
            if (state % 2 == 0 || state != last[i].state) {
                last[i] = {state, now};
                continue;
            }
            const std::chrono::seconds allowed(s.all[i].seconds.load(std::memory_order_relaxed));
            if (now - last[i].since >= allowed)
                handler({s.all[i].input.load(std::memory_order_relaxed),
                         s.all[i].record.load(std::memory_order_relaxed)},
                        allowed);
        }
    }
}

}  // namespace

std::chrono::seconds run_limit_for(uint64_t bytes)
{
    return RUN_CALL_LIMIT + std::chrono::seconds(static_cast<int64_t>(bytes >> 20));
}

void watch_module_calls(late_handler handler)
{
    std::thread(watch, handler).detach();
}

watch_slot *new_watch_slot()
{
    slots &s = the_slots();
    const std::lock_guard<std::mutex> lock(s.mutex);
    thread_watch_slot = &s.all.emplace_back();
    return thread_watch_slot;
}
