// The progress line: on standard error, only when it is a terminal and the
// results go elsewhere, and only once a run has lasted a second.
#pragma once

#include <chrono>
#include <cstdint>

class progress {
public:
    explicit progress(bool on) : on_(on), start_(clock::now()), last_(start_) {}

    // `every`: look at the clock whatever the count (the thread pipeline
    // calls once a chunk).
    void update(uint64_t values, uint64_t bytes, bool every = false);

    // Clears the line.
    void finish();

private:
    using clock = std::chrono::steady_clock;
    bool on_;
    bool shown_ = false;
    clock::time_point start_;
    clock::time_point last_;
};
