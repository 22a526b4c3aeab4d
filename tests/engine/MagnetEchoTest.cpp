#include "MagnetEngineFixture.h"

#include <cmath>

namespace MagnetEchoTests
{

// Phase mirror and echo taps: copies of a magnet's displacement from elsewhere in the cycle.
namespace
{
constexpr float tolerance = 1.0e-4f;
constexpr float cycleHz = 441.0f;     // 100 samples per cycle at 44.1 kHz
constexpr float displaced = 0.5f;     // what the magnet adds to a silent input at its centre

// Magnet 0 at x with level 0.5 and the smallest radius: of the cycle's 100 positions it
// displaces only the one it sits on.
class MagnetEcho : public MagnetEngineTest
{
protected:
    MagnetEcho() { setFrequency (cycleHz); }

    void placePoint (float x)
    {
        place (0, x, displaced);
        fixture.setRaw ("magSize0", -1.0f);
        engine->noteOn (1.0f);
    }

    static double wrap (double p) { return p - std::floor (p); }
};

TEST_F (MagnetEcho, SevenTapsCarryTheGainsOfTheFeedbackMode)
{
    struct Case
    {
        const char* name;
        bool loop, hardWall;
        float delay, feedback;
        float gains[MagnetEngine::maxEchoTaps];
    };
    const Case cases[] = {
        { "loop off", false, false, 0.04f, 0.5f, { -1.0f, 1.0f, -1.0f, 0.875f, -0.7f, 0.58333f, -0.5f } },
        { "loop on", true, false, 0.04f, 0.5f, { -0.5f, 0.25f, -0.125f, 0.0625f, -0.03125f, 0.015625f, 0.0f } },
        { "negative feedback", false, false, 0.04f, -0.5f, { 1.0f, 1.0f, 1.0f, 0.875f, 0.7f, 0.58333f, 0.5f } },
        // Taps 5 to 7 would wrap round the cycle's start.
        { "hard wall", false, true, 0.04f, 0.5f, { -1.0f, 1.0f, -1.0f, 0.875f, 0.0f, 0.0f, 0.0f } },
        // A negative delay copies from later in the cycle.
        { "negative delay", false, false, -0.04f, 0.5f, { -1.0f, 1.0f, -1.0f, 0.875f, -0.7f, 0.58333f, -0.5f } },
        { "feedback below 0.001", false, false, 0.04f, 0.0009f, { 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto& flags = fixture.processor->flags;
        flags.delayFeedbackLoop = c.loop;
        flags.hardWall = c.hardWall;
        fixture.setRaw ("magDelay0", c.delay);
        fixture.setRaw ("magFeedback0", c.feedback);
        placePoint (0.5f);
        ASSERT_NEAR (processAt (0.5, 0.0f), displaced, tolerance) << c.name;

        // Taps are 2.5 x |delay| = 0.1 apart; tap h of the sample h steps away reads the point.
        const double direction = c.delay >= 0.0f ? 1.0 : -1.0;
        for (int h = 1; h <= MagnetEngine::maxEchoTaps; ++h)
            EXPECT_NEAR (processAt (wrap (0.5 + direction * 0.1 * h), 0.0f), c.gains[h - 1] * displaced, tolerance)
                << c.name << " tap " << h;
    }
}

TEST_F (MagnetEcho, EchoesFillOnlyTheHeadroomBelowFullScale)
{
    fixture.setRaw ("magDelay0", 0.04f);
    fixture.setRaw ("magFeedback0", -0.5f);
    placePoint (0.5f);
    processAt (0.5, 0.0f);
    EXPECT_NEAR (processAt (0.6, 0.6f), 0.6f + displaced * 0.4f, tolerance);
    EXPECT_EQ (processAt (0.6, 1.0f), 1.0f);
    EXPECT_EQ (processAt (0.6, -1.0f), -1.0f);
}

TEST_F (MagnetEcho, MutedOrAnchoredMagnetsLoseTheirRecordedCycle)
{
    for (bool muted : { true, false })
    {
        placePoint (0.5f);
        processAt (0.5, 0.0f);
        ASSERT_NEAR (engine->getMagnetCycle (0)[50], displaced, tolerance);
        magnet (0).muted = muted;
        magnet (0).anchored = ! muted;
        processAt (0.2, 0.0f);
        for (int j = 0; j < engine->getCycleLength(); ++j)
            ASSERT_EQ (engine->getMagnetCycle (0)[j], 0.0f) << j;
        magnet (0).muted = magnet (0).anchored = false;
    }
}

TEST_F (MagnetEcho, PhaseDelayFullComputesTheCopyAfreshWithoutARecordedCycle)
{
    fixture.setRaw ("magDelay0", 0.04f);
    fixture.setRaw ("magFeedback0", 0.5f);
    placePoint (0.5f);
    EXPECT_EQ (processAt (0.6, 0.0f), 0.0f);   // nothing recorded at 0.5 yet

    fixture.processor->flags.phaseDelayFull = true;
    engine->noteOn (1.0f);
    EXPECT_NEAR (processAt (0.6, 0.0f), -displaced, tolerance);
}

TEST_F (MagnetEcho, MirrorCopiesTheInvertedDisplacementFromTheReflectedPosition)
{
    // Magnet at 0.3 with radius r = 0.005. With phase 0.25 the mirror mix is 0.5 and the point of
    // reflection lies at x + r: the sample at 0.31 receives minus half of the displacement at 0.3.
    struct Case { float phase; double probe; float out; };
    const Case cases[] = {
        { 0.25f, 0.31, -0.5f * displaced },
        { -0.25f, 0.29, -0.5f * displaced },   // the other side
        { 1.0f, 0.3, 0.0f },                   // the mirror point is the magnet itself, at full mix
        { 0.25f, 0.33, 0.0f },
    };
    for (auto c : cases)
    {
        fixture.setRaw ("magPhase0", c.phase);
        placePoint (0.3f);
        processAt (0.3, 0.0f);
        EXPECT_NEAR (processAt (c.probe, 0.0f), c.out, tolerance) << c.phase << " at " << c.probe;
    }
}
} // namespace

} // namespace MagnetEchoTests
