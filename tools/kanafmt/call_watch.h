// The watch on the module's calls: no run waits for ever on a module that
// does not return.  Every thread that calls $KANA holds a slot of its own
// with a count it bumps as a call begins and as it ends (two plain stores to
// its own cache line), and the place and length of the value at hand; a
// watching thread looks at the slots a few times a limit and, where one has
// stayed in the same call for the limit, hands its place to the handler,
// which ends the program.  The limit grows with the value: one second more
// for each MiB, some thirty times the slowest value's time (a value of
// Shift-JIS kanji and katakana with double-byte mode off, 30 ms a MiB).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// Where the call that took too long was: the input and record, or, with
// no input, item `record` of kanafmt's own values.
struct late_call {
    const std::string *input;  // null: a value of kanafmt's own
    uint64_t record;
};

// The limit of a call for a value of `bytes`: `limit`, and a second more
// for each MiB.
std::chrono::seconds limit_for(std::chrono::seconds limit, uint64_t bytes);

// Does not return: writes its words and ends the program; `limit` is the
// limit of the call that took too long.
using late_handler = void (*)(const late_call &where, std::chrono::seconds limit);

// Starts the watching thread (once a process); from then on a call that
// has not returned within `limit` goes to `handler`.
void watch_module_calls(std::chrono::seconds limit, late_handler handler);

// One calling thread's slot: `state` is odd while a call runs.  Only its
// thread writes it; the watch reads it.
struct alignas(64) watch_slot {
    std::atomic<uint64_t> state{0};
    std::atomic<const std::string *> input{nullptr};
    std::atomic<uint64_t> record{0};
    std::atomic<uint64_t> bytes{0};
};

// This thread's slot, made at its first call.
watch_slot *new_watch_slot();
inline constinit thread_local watch_slot *thread_watch_slot = nullptr;

// One call of the module, or calls for one value, on this thread: inline,
// a few stores on the value's path.
class watched_call {
public:
    watched_call(const std::string *input, uint64_t record, uint64_t bytes)
        : slot_(thread_watch_slot != nullptr ? thread_watch_slot : new_watch_slot())
    {
        slot_->input.store(input, std::memory_order_relaxed);
        slot_->record.store(record, std::memory_order_relaxed);
        slot_->bytes.store(bytes, std::memory_order_relaxed);
        // Released: what this thread wrote before the call is the watch's
        // to read once it sees the call (a plain store on x86-64).
        slot_->state.store(slot_->state.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    ~watched_call() { slot_->state.store(slot_->state.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    watched_call(const watched_call &) = delete;
    watched_call &operator=(const watched_call &) = delete;

private:
    watch_slot *slot_;
};

