#pragma once

#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include "processor/CpuMeter.h"

namespace testsupport
{
// A profiling CPU meter on a clock that only the test moves: a block's sections take the
// given fractions of a 10 ms budget.
class MeterClock : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 480;          // a 10 ms budget
    static constexpr int64_t budgetNanos = 10'000'000;

    void SetUp() override
    {
        now = 1'000'000;
        meter.setClock (&clock);
        meter.profilingEnabled = true;
    }

    void runBlock (std::initializer_list<std::pair<const char*, double>> sections)
    {
        meter.startBlock (blockSize, rate);
        for (auto [name, fraction] : sections)
        {
            now += (int64_t) (fraction * (double) budgetNanos);
            meter.mark (name);
        }
        meter.endBlock();
    }

    static int64_t clock() noexcept { return now; }
    static inline int64_t now = 0;

    CpuMeter meter;
};
} // namespace testsupport
