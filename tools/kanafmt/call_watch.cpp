#include "tools/kanafmt/call_watch.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// One calling thread's slot: `state` is odd while a call runs.  Only its
// thread writes it; the watch reads it.
struct alignas(64) watch_slot {
    std::atomic<uint64_t> state{0};
    std::atomic<const std::string *> input{nullptr};
    std::atomic<uint64_t> record{0};
    std::atomic<uint64_t> bytes{0};
};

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

watch_slot *my_slot()
{
    thread_local watch_slot *mine = [] {
        slots &s = the_slots();
        const std::lock_guard<std::mutex> lock(s.mutex);
        return &s.all.emplace_back();
    }();
    return mine;
}

void watch(std::chrono::seconds limit, late_handler handler)
{
    using clock = std::chrono::steady_clock;
    struct seen {
        uint64_t state;
        clock::time_point since;
    };
    std::vector<seen> last;
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(limit) / 20;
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
            const std::chrono::seconds allowed = limit_for(limit, s.all[i].bytes.load(std::memory_order_relaxed));
            if (now - last[i].since >= allowed)
                handler({s.all[i].input.load(std::memory_order_relaxed),
                         s.all[i].record.load(std::memory_order_relaxed)},
                        allowed);
        }
    }
}

}  // namespace

std::chrono::seconds limit_for(std::chrono::seconds limit, uint64_t bytes)
{
    return limit + std::chrono::seconds(static_cast<int64_t>(bytes >> 20));
}

void watch_module_calls(std::chrono::seconds limit, late_handler handler)
{
    std::thread(watch, limit, handler).detach();
}

watched_call::watched_call(const std::string *input, uint64_t record, uint64_t bytes) : slot_(my_slot())
{
    slot_->input.store(input, std::memory_order_relaxed);
    slot_->record.store(record, std::memory_order_relaxed);
    slot_->bytes.store(bytes, std::memory_order_relaxed);
    // Released: what this thread wrote before the call is the watch's to
    // read once it sees the call (a plain store on x86-64).
    slot_->state.store(slot_->state.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

watched_call::~watched_call()
{
    slot_->state.store(slot_->state.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
