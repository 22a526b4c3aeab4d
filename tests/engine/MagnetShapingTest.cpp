#include "MagnetEngineFixture.h"
#include "engine/PreFilter.h"

#include <cmath>
#include <vector>

namespace MagnetShapingTests
{

// The shaping around the magnets: noise layer, straighten, anchors, output clamp and the vertical view.
namespace
{
constexpr float tolerance = 1.0e-4f;
constexpr float cycleHz = 441.0f;      // 100 samples per cycle at 44.1 kHz
constexpr int cycleSamples = 100;

float wrappedDistance (float a, float b)
{
    const float d = std::abs (a - b);
    return std::min (d, 1.0f - d);
}

class MagnetShaping : public MagnetEngineTest
{
protected:
    MagnetShaping() { setFrequency (cycleHz); }

    // A magnet far too small to touch the samples the test looks at, so the magnet part runs.
    void placeBystander (int m, float x)
    {
        place (m, x, 0.0f);
        fixture.setRaw (("magSize" + juce::String (m)).toRawUTF8(), -1.0f);
    }
};

TEST_F (MagnetShaping, FullStraightenDrawsTheWrappedTriangleThroughTheMagnets)
{
    place (0, 0.25f, 1.0f);
    place (1, 0.75f, -1.0f);
    fixture.setRaw ("straighten", 1.0f);
    for (int k = 0; k < 40; ++k)
    {
        const double p = (k + 0.5) / 40.0;
        const float triangle = 1.0f - 4.0f * wrappedDistance ((float) p, 0.25f);
        EXPECT_NEAR (processAt (p, 0.3f), triangle, tolerance) << p;
    }
}

TEST_F (MagnetShaping, NegativeStraightenBulgesEachLineByHalfItsStep)
{
    place (0, 0.25f, 1.0f);
    place (1, 0.75f, -1.0f);
    fixture.setRaw ("straighten", -1.0f);
    // From +1 at 0.25 to -1 at 0.75: the line plus sin (t pi) x (-2) / 2.
    struct Case { double phase; float out; };
    const Case cases[] = { { 0.375, 0.5f - std::sin (0.25f * juce::MathConstants<float>::pi) }, { 0.5, -1.0f } };
    for (auto c : cases)
        EXPECT_NEAR (processAt (c.phase, 0.3f), c.out, 2.0e-3f) << c.phase;
}

TEST_F (MagnetShaping, StraightenWithoutPositiveForcesOnlyScalesTheSample)
{
    placeBystander (0, 0.5f);
    fixture.setRaw ("magForce0", -1.0f);
    fixture.setRaw ("straighten", 0.25f);
    EXPECT_NEAR (processAt (0.2, 0.8f), 0.6f, tolerance);
}

TEST_F (MagnetShaping, OneAnchoredMagnetAloneHoldsItsLevelEverywhere)
{
    place (0, 0.3f, 0.4f);
    magnet (0).anchored = true;
    std::vector<float> block (3 * cycleSamples);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin (0.37f * (float) i);
    processFrom (0.005, block);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_NEAR (block[i], 0.4f, tolerance) << i;
}

TEST_F (MagnetShaping, AnchorLinesRunToZeroAtAFreeMagnetsEdgesAndLeaveItsInsideAlone)
{
    place (0, 0.2f, 0.6f);
    magnet (0).anchored = true;
    place (1, 0.7f, -0.5f);   // radius 0.1: points (0.6, 0) and (0.8, 0)
    struct Case { double phase; float out; };
    const Case cases[] = {
        { 0.4, 0.3f },         // halfway from the anchor to the free magnet's left edge
        { 0.6 - 1.0e-4, 0.0f },   // just outside the free magnet's radius
        { 0.9, 0.15f },        // a quarter of the way from the right edge (0.8) round to the anchor (1.2)
        { 0.7, -0.5f },        // inside the free magnet: its own pull to -0.5
    };
    for (auto c : cases)
        EXPECT_NEAR (processAt (c.phase, 0.8f), c.out, 2.0e-3f) << c.phase;
}

TEST_F (MagnetShaping, OfTwoAnchorsOnOneSpotTheOneNearerTheMiddleStepsAside)
{
    // Anchor 0 was last seen nearer the middle than anchor 1, so it moves 0.002 towards the middle.
    place (0, 0.5f, 1.0f);
    place (1, 0.51f, -1.0f);
    magnet (0).anchored = magnet (1).anchored = true;
    magnet (0).anchorLastX = 0.45f;
    magnet (1).anchorLastX = 0.3f;
    // Between the moved anchor (0.498) and the other (0.51); unmoved, 0.499 would lie just left of 0.5.
    EXPECT_NEAR (processAt (0.499, 0.0f), 1.0f - 2.0f * (0.001f / 0.012f), 1.0e-3f);
    EXPECT_EQ (magnet (0).anchorLastX, 0.45f);   // kept while another anchor is near

    // Equally near the middle: the one held by the mouse steps aside.
    magnet (1).anchorLastX = 0.45f;
    magnet (1).heldByMouse = true;
    EXPECT_NEAR (processAt (0.505, 0.0f), 1.0f - 2.0f * (0.005f / 0.008f), 1.0e-3f);   // points 0.5 and 0.508
}

TEST_F (MagnetShaping, NegativeNoiseRepeatsEveryCyclePositiveNoiseNever)
{
    placeBystander (0, 0.0f);
    // The fixed cycle, generated independently.
    std::vector<float> noiseCycle (2048);
    uint32_t u = 12345u;
    for (auto& v : noiseCycle)
    {
        u = u * 1664525u + 1013904223u;
        v = (float) (u & 0x7FFFFFFFu) / 2147483648.0f * 2.0f - 1.0f;
    }

    fixture.setRaw ("noiseLayer", -1.0f);
    std::vector<float> block (2 * cycleSamples, 0.5f);
    processFrom (0.005, block);
    for (int i = 1; i < cycleSamples; ++i)
    {
        ASSERT_EQ (block[(size_t) i], block[(size_t) (i + cycleSamples)]) << i;
        const double phase = 0.005 + 0.01 * i;
        ASSERT_NEAR (block[(size_t) i], noiseCycle[(size_t) (phase * 2047.0)], tolerance) << i;
    }

    // White noise from the engine's own generator, which is never reseeded.
    fixture.setRaw ("noiseLayer", 1.0f);
    std::fill (block.begin(), block.end(), 0.5f);
    processFrom (0.005, block);
    uint32_t state = 48271u;
    int repeats = 0;
    for (int i = 0; i < 2 * cycleSamples; ++i)
    {
        state = state * 1664525u + 1013904223u;
        ASSERT_NEAR (block[(size_t) i], (float) (state & 0x7FFFFFFFu) / 2147483648.0f * 2.0f - 1.0f, tolerance) << i;
        repeats += i >= cycleSamples && block[(size_t) i] == block[(size_t) (i - cycleSamples)] ? 1 : 0;
    }
    EXPECT_EQ (repeats, 0);
}

TEST_F (MagnetShaping, CentreYMovesZeroAndKeepsTheEnds)
{
    fixture.setRaw ("centerY", 0.5f);
    struct Case { float in, out; };
    const Case cases[] = { { 0.0f, 0.5f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 0.5f, 0.75f }, { -0.5f, -0.25f } };
    for (auto c : cases)
        EXPECT_NEAR (processAt (0.3, c.in), c.out, tolerance) << c.in;
}

TEST_F (MagnetShaping, ZoomYMultipliesByTenThenTheClampHolds)
{
    fixture.setRaw ("zoomY", 1.0f);
    EXPECT_NEAR (processAt (0.3, 0.05f), 0.5f, tolerance);
    EXPECT_EQ (processAt (0.3, 0.2f), 1.0f);
    EXPECT_EQ (processAt (0.3, -0.7f), -1.0f);
}

TEST_F (MagnetShaping, WithGroupedMagnetsTheCentreShiftsEachOfTheThreeParts)
{
    place (0, 0.5f, -0.9f);
    magnet (0).group = 0;
    fixture.setRaw ("centerY", 0.5f);
    // Input -0.8 pulled to -0.9: group 0 holds -0.1, group 1 nothing, the rest -0.8; each is centred.
    const float out = processAt (0.5, -0.8f);
    const float g0 = 0.5f + 1.5f * -0.1f, g1 = 0.5f, rest = 0.5f + 1.5f * -0.8f;
    EXPECT_NEAR (engine->getGroupBuffer (0)[0], g0, tolerance);
    EXPECT_NEAR (engine->getGroupBuffer (1)[0], g1, tolerance);
    EXPECT_NEAR (engine->getGroupBuffer (2)[0], rest, tolerance);
    EXPECT_NEAR (out, g0 + g1 + rest, tolerance);
}

TEST_F (MagnetShaping, AutoZoomPublishesTheLastCyclesRangeAndOtherEnginesFollowIn50ms)
{
    auto& p = *fixture.processor;
    p.flags.autoZoom = true;
    placeBystander (0, 0.0f);   // keeps the magnet part running; touches only the zero crossing
    engine->displaySmoothing = true;

    // One cycle spanning -0.25..0.25, then the first sample of the next one publishes it.
    std::vector<float> cycle (cycleSamples);
    for (int i = 0; i < cycleSamples; ++i)
        cycle[(size_t) i] = 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / (float) cycleSamples);
    processFrom (0.0, cycle);
    processAt (0.0, 0.0f);
    EXPECT_NEAR (p.autoZoomFactor.load(), 4.0f, 0.01f);
    EXPECT_NEAR (p.autoZoomShift.load(), 0.0f, 0.01f);

    // A sounding voice's engine reads the published gain through a 50 ms one-pole.
    auto follower = std::make_unique<MagnetEngine>();
    follower->bind (engine->getBindings());
    follower->prepare (sampleRate, 512);
    follower->setFrequency (cycleHz);
    const int fiftyMs = (int) (sampleRate * 0.05);
    std::vector<float> block ((size_t) fiftyMs, 0.1f);
    oscillator.setFrequency (cycleHz);
    const double inc = cycleHz / sampleRate;
    oscillator.phase = 0.305 + (double) (fiftyMs - 1) * inc;   // no sample lands on the bystander
    oscillator.phase -= std::floor (oscillator.phase);
    follower->process (block.data(), fiftyMs);
    EXPECT_LT (block[0], 0.101f);
    EXPECT_NEAR (block[(size_t) fiftyMs - 1], 0.1f * (4.0f - 3.0f * std::exp (-1.0f)), 1.0e-3f);
}

TEST_F (MagnetShaping, ProfilingTimesEverySectionOfTheMagnetPartOnlyWhileSwitchedOn)
{
    place (0, 0.5f, 0.5f);
    fixture.setRaw ("magDelay0", 0.05f);
    fixture.setRaw ("magFeedback0", 0.5f);
    fixture.setRaw ("straighten", 0.3f);
    fixture.setRaw ("centerY", 0.2f);
    PreFilter postStage;
    engine->postStage = &postStage;

    std::atomic<bool> profiling { false };
    auto bindings = engine->getBindings();
    bindings.profileSwitch = &profiling;
    engine->bind (bindings);

    std::vector<float> block (256, 0.3f);
    processFrom (0.0, block);
    for (int section = 0; section < MagnetEngine::numSections; ++section)
        EXPECT_EQ (engine->sectionMicros[(size_t) section].load(), 0.0f) << section;

    profiling = true;
    processFrom (0.0, block);
    for (int section = 0; section < MagnetEngine::numSections; ++section)
        EXPECT_GT (engine->sectionMicros[(size_t) section].load(), 0.0f) << section;
}
} // namespace

} // namespace MagnetShapingTests
