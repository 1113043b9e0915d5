#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// Seconds each side took, summed over the iterations.
struct SideBySideTimes
{
    double first = 0;
    double second = 0;
};

// Runs both sides once per iteration, in alternating order, so both meet the same moments of a busy
// machine. `prepare` runs untimed before each side, `check` untimed after it (told which side ran).
// The iteration time is both sides together; the counters <firstName>_ms and <secondName>_ms (means)
// and ratio = first / second are set.
SideBySideTimes RunSideBySide(benchmark::State &state, const std::string &firstName,
                              const std::function<void()> &first, const std::string &secondName,
                              const std::function<void()> &second, const std::function<void()> &prepare = {},
                              const std::function<void(bool firstSide)> &check = {});
