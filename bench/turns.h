// Runs taken in turns: every contestant runs once in each turn, the turns
// one after another, so that a busy spell of the machine falls on all of
// them alike rather than on the runs of one.  Each contestant's figure is
// the median of its runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct contestant {
    std::string name;
    std::function<void()> prepare;  // before each run, untimed: the host's answers
    std::function<void()> pass;     // one pass over all of its values
    size_t values = 0;              // a pass's values
    size_t bytes = 0;               // and their bytes
    int passes = 1;                 // passes a run, set by take_turns
    std::vector<double> ns;         // ns a value, one figure a run
};

// Sets each contestant's passes so that a run takes about `run_ms`
// (at least one pass), then takes `turns` turns; each turn starts one
// contestant further on.
void take_turns(std::vector<contestant> &contestants, int turns, double run_ms);

double median(std::vector<double> figures);
