#include <gtest/gtest.h>
#include "controls/LfoDisplay.h"
#include "controls/WaveformSelector.h"

namespace WaveShapesTests
{

namespace
{
struct ShapeCase { float phase; int shape; float expected; };
struct LfoCase { float phase; int wave; float shape; float expected; };
}

TEST (WaveShapes, OscillatorShapesAtKeyPhases)
{
    const ShapeCase cases[] = {
        { 0.25f, 1, 1.0f },   { 0.75f, 1, -1.0f },  { 0.0f, 1, 0.0f },
        { 0.125f, 2, 0.5f },  { 0.25f, 2, 1.0f },   { 0.5f, 2, 0.0f },   { 0.75f, 2, -1.0f }, { 0.875f, 2, -0.5f },
        { 0.0f, 3, -1.0f },   { 0.5f, 3, 0.0f },    { 0.75f, 3, 0.5f },
        { 0.49f, 4, 1.0f },   { 0.5f, 4, -1.0f },
        { 0.24f, 5, 1.0f },   { 0.25f, 5, -1.0f },  { 0.9f, 5, -1.0f },
        { 0.0f, 6, 0.7f },    { 0.2f, 6, -0.4f },   { 0.34f, 6, 0.7f },  { 0.99f, 6, -0.4f },
        { 0.3f, 7, 0.0f },    { 0.3f, 8, 0.0f },    { 0.3f, 0, 0.0f },   { 0.3f, 42, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (WaveformSelector::evalWaveform (c.phase, c.shape), c.expected, 1e-6f)
            << "shape " << c.shape << " phase " << c.phase;
}

TEST (WaveShapes, LfoWaveformsWithAndWithoutShape)
{
    const LfoCase cases[] = {
        { 0.25f, 0, 0.0f, 1.0f },
        { 1.25f, 0, 0.0f, 1.0f },            // wrapped
        { -0.75f, 0, 0.0f, 1.0f },           // wrapped from below
        { 0.25f, 1, 0.0f, 1.0f },
        { 0.75f, 2, 0.0f, 0.5f },
        { 0.5f, 3, 0.0f, -1.0f },
        { 0.9f, 3, 1.0f, 1.0f },             // duty 95 %
        { 0.1f, 3, -1.0f, -1.0f },           // duty 5 %
        { 0.0f, 4, 0.0f, 0.7f },   { 0.2f, 4, 0.0f, -0.4f }, { 0.4f, 4, 0.0f, 0.3f },
        { 0.55f, 4, 0.0f, -0.8f }, { 0.7f, 4, 0.0f, 0.5f },  { 0.95f, 4, 0.0f, -0.2f },
        { 0.3f, 9, 0.0f, 0.0f },
        // Full positive shape: b = 0.5 in the first half bends to 1 - 0.125, so p = 0.4375.
        { 0.25f, 2, 1.0f, 2.0f * 0.4375f - 1.0f },
        // Full negative shape: b = 0.5 bends to 0.125, so p = 0.0625.
        { 0.25f, 2, -1.0f, 2.0f * 0.0625f - 1.0f },
        // Second half, half shape: b = 0.5, target 0.5 + 0.5 * 0.875, p moves half way.
        { 0.75f, 2, 0.5f, 2.0f * (0.75f + 0.5f * (0.9375f - 0.75f)) - 1.0f },
        // A shape within 0.001 of zero leaves the phase alone.
        { 0.25f, 2, 0.0009f, -0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LfoDisplay::evalWaveform (c.phase, c.wave, c.shape), c.expected, 1e-5f)
            << "wave " << c.wave << " phase " << c.phase << " shape " << c.shape;
}

} // namespace WaveShapesTests
