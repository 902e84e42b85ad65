// The watch on the module's calls: no run waits for ever on a module that
// does not return.  Every thread that calls $KANA holds a slot of its own
// with a count it bumps as a call begins and as it ends (two plain stores to
// its own cache line), and the place and the time limit of the call at
// hand; a watching thread looks at the slots ten times a second and, where
// one has stayed in the same call past its limit, hands its place to the
// handler, which ends the program.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "tools/kanafmt/options.h"

// Where the call that took too long was: the input and record, or, with
// no input, item `record` of kanafmt's own values.
struct late_call {
    const std::string *input;  // null: a value of kanafmt's own
    uint64_t record;
};

// The limit of a run's call for a value of `bytes`: RUN_CALL_LIMIT
// (options.h), and a second more for each MiB, some thirty times the
// slowest value's time (Shift-JIS kanji and katakana with double-byte mode
// off, 30 ms a MiB).
inline std::chrono::seconds run_limit_for(uint64_t bytes)
{
    return RUN_CALL_LIMIT + std::chrono::seconds(static_cast<int64_t>(bytes >> 20));
}

// Does not return: writes its words and ends the program; `limit` is the
// limit of the call that took too long.
using late_handler = void (*)(const late_call &where, std::chrono::seconds limit);

// Starts the watching thread (once a process); from then on a call that
// has not returned within its limit goes to `handler`.
void watch_module_calls(late_handler handler);

// One calling thread's slot: `state` is odd while a call runs.  Only its
// thread writes it; the watch reads it.
struct alignas(64) watch_slot {
    std::atomic<uint64_t> state{0};
    std::atomic<const std::string *> input{nullptr};
    std::atomic<uint64_t> record{0};
    std::atomic<int64_t> seconds{0};  // the call's limit

    // A call begins, or ends: by its thread alone.
    void begin(const std::string *in, uint64_t at, std::chrono::seconds limit)
    {
        input.store(in, std::memory_order_relaxed);
        begin(at, limit);
    }
    // A call begins on the input stored before.
    void begin(uint64_t at, std::chrono::seconds limit)
    {
        record.store(at, std::memory_order_relaxed);
        seconds.store(limit.count(), std::memory_order_relaxed);
        // Released: what this thread wrote before the call is the watch's
        // to read once it sees the call (a plain store on x86-64).
        state.store(state.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void end() { state.store(state.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

// This thread's slot, made at its first call.
watch_slot *new_watch_slot();
inline constinit thread_local watch_slot *thread_watch_slot = nullptr;

// One call of the module, or calls for one value, on this thread: inline,
// a few stores on the value's path.
class watched_call {
public:
    watched_call(const std::string *input, uint64_t record, std::chrono::seconds limit)
        : watched_call(thread_watch_slot != nullptr ? thread_watch_slot : new_watch_slot(), input, record, limit)
    {
    }
    // `slot`: this thread's, taken once by a caller that calls the module for
    // every value (on Windows each access of a thread-local variable is a
    // call: mingw-w64 emulates them).
    watched_call(watch_slot *slot, const std::string *input, uint64_t record, std::chrono::seconds limit)
        : slot_(slot)
    {
        slot_->begin(input, record, limit);
    }
    ~watched_call() { slot_->end(); }
    watched_call(const watched_call &) = delete;
    watched_call &operator=(const watched_call &) = delete;

private:
    watch_slot *slot_;
};

