#include <gtest/gtest.h>

#include "engine/MixHeard.h"

#include <cmath>
#include <limits>

namespace MixHeardTests
{
// One edge for every stage with a mix: heard from the threshold on, unheard below it, and a
// mix that is not a number is unheard whatever its sign.
TEST (MixHeard, HeardFromTheThresholdOnAndNeverWhenNotANumber)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float mix;
        bool heard;
    } cases[] {
        { "0", 0.0f, false },
        { "negative", -0.5f, false },
        { "negative past the threshold", -2.0f * offThreshold, false },
        { "just below the threshold", std::nextafter (offThreshold, 0.0f), false },
        { "at the threshold", offThreshold, true },
        { "just above the threshold", std::nextafter (offThreshold, 1.0f), true },
        { "full", 1.0f, true },
        { "not a number", nan, false },
        { "not a number, negative", -nan, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mixHeard (c.mix), c.heard) << c.name;
}
} // namespace MixHeardTests
