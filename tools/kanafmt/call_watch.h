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

struct watch_slot;

// One call of the module, or calls for one value, on this thread.
class watched_call {
public:
    watched_call(const std::string *input, uint64_t record, uint64_t bytes);
    ~watched_call();
    watched_call(const watched_call &) = delete;
    watched_call &operator=(const watched_call &) = delete;

private:
    watch_slot *slot_;
};

