/*
 * Calibrates each contestant's pass count from one timed pass, then appends a
 * nanoseconds-per-value figure to its ns in each turn, for median to condense.
 */
#include "turns.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

double run_ns(const contestant &c, int passes)
{
    c.prepare();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < passes; k++)
        c.pass();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

}  // namespace

void take_turns(std::vector<contestant> &contestants, int turns, double run_ms)
{
    for (contestant &c : contestants) {
        run_ns(c, 1);  // warms the caches and the branch history
        const double one = run_ns(c, 1);
        // With run_ms 50 and a 2,000,000 ns pass this gives 25; a pass longer than 100 ms rounds
        // to 0 and is raised to 1.
        c.passes = std::max(1, static_cast<int>(std::lround(run_ms * 1e6 / one)));
        c.ns.clear();
    }
    const size_t n = contestants.size();
    for (int t = 0; t < turns; t++)
        for (size_t k = 0; k < n; k++) {
            // With three contestants, turn 1 runs indexes 1, 2, 0.
            contestant &c = contestants[(k + static_cast<size_t>(t)) % n];
            const double ns = run_ns(c, c.passes);
            c.ns.push_back(ns / (static_cast<double>(c.passes) * static_cast<double>(c.values)));
        }
}

// Sorts its own copy, so the caller's figures keep their run order.
double median(std::vector<double> figures)
{
    if (figures.empty())
        return 0;
    std::sort(figures.begin(), figures.end());
    const size_t m = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}
