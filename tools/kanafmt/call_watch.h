// The watch on the module's calls: no run waits for ever on a module that
// does not return.  Every thread that calls $KANA holds a slot of its own
// with a count it bumps as a call begins and as it ends (two relaxed stores
// of its own cache line), and the place of the value at hand; a watching
// thread looks at the slots a few times a limit and, where one has stayed
// in the same call for the limit, hands its place to the handler, which
// ends the program.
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

// Does not return: writes its words and ends the program.
using late_handler = void (*)(const late_call &where, std::chrono::seconds limit);

// Starts the watching thread (once a process); from then on a call that
// has not returned within `limit` goes to `handler`.
void watch_module_calls(std::chrono::seconds limit, late_handler handler);

struct watch_slot;

// One call of the module, or calls for one value, on this thread.
class watched_call {
public:
    watched_call(const std::string *input, uint64_t record);
    ~watched_call();
    watched_call(const watched_call &) = delete;
    watched_call &operator=(const watched_call &) = delete;

private:
    watch_slot *slot_;
};

