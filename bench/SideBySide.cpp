/*
 * Times two callables in each benchmark iteration, swapping which one runs first every iteration,
 * and sums each side's seconds. The time reported for an iteration is both sides together. At the
 * end, each side's mean in milliseconds and the ratio of the first total to the second become
 * counters.
 */
#include "SideBySide.h"

#include <chrono>

SideBySideTimes RunSideBySide(benchmark::State &state, const std::string &firstName,
                              const std::function<void()> &first, const std::string &secondName,
                              const std::function<void()> &second, const std::function<void()> &prepare,
                              const std::function<void(bool firstSide)> &check)
{
    using Clock = std::chrono::steady_clock;
    SideBySideTimes total;
    bool firstLeads = true;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            // Turn 0 runs the first side only while firstLeads holds; for example, with firstLeads
            // false, turn 0 gives isFirst false, so second runs before first.
            const bool isFirst = (turn == 0) == firstLeads;
            if (prepare)
                prepare();
            const auto start = Clock::now();
            (isFirst ? first : second)();
            seconds[isFirst ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
            if (check)
                check(isFirst);
        }
        firstLeads = !firstLeads;
        total.first += seconds[0];
        total.second += seconds[1];
        state.SetIterationTime(seconds[0] + seconds[1]);
    }
    const double iterations = double(state.iterations());
    state.counters[firstName + "_ms"] = total.first * 1000 / iterations;
    state.counters[secondName + "_ms"] = total.second * 1000 / iterations;
    state.counters["ratio"] = total.first / total.second;
    return total;
}
