#include "engine/EngineFixture.h"
#include "engine/MagnetEngine.h"
#include "engine/SynthVoice.h"
#include "support/Progress.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace MagnetMotionTests
{

// The display voice's engine moves the magnets once per block and writes the tracks every voice follows.
namespace
{
class MagnetMotion : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    MagnetMotion()
    {
        for (auto& m : f.magnets())
            m.exists = false;
        magnet (0).exists = true;
    }

    MagnetData& magnet (int m) { return f.magnets()[(size_t) m]; }
    float trackX (int m, int i) const { return engine.getPositionX()[(size_t) (m * MagnetEngine::trackLength + i)]; }
    float trackY (int m, int i) const { return engine.getPositionY()[(size_t) (m * MagnetEngine::trackLength + i)]; }
    void move (int n = block, bool actionOn = false) { engine.updatePosition (n, actionOn); }

    // The speed magnitude of a knob value, independently of the engine.
    static float magnitude (float s)
    {
        const float a = std::abs (s);
        const float g = a <= 0.1f ? 10.0f : 10.0f + 20.0f * (a - 0.1f) / 0.9f;
        return a * (0.01f + 0.99f * std::pow (s, 4.0f)) * g;
    }

    // The speed and the centre warp, with magnet 0's knob entries awake.
    static void setMotionKnobs (EngineFixture& fixture, float speed, float centerX)
    {
        fixture.setRaw ("magSpeed0", speed);
        fixture.setRaw ("centerX", centerX);
        for (auto* id : { "magSpeed0", "magLeftRight0", "magUpDown0" })
            fixture.entry (id).activate();
    }

    // The last n samples of this engine's tracks and magnet 0's record against one block of an engine
    // that starts from `start` and never saw the blocks before: bit for bit.
    void expectAsFreshEngine (const MagnetData& start, float speed, float centerX, int n, bool actionOn,
                              const std::string& what)
    {
        EngineFixture fresh { rate, block };
        for (auto& m : fresh.magnets())
            m.exists = false;
        fresh.magnets()[0] = start;
        setMotionKnobs (fresh, speed, centerX);
        auto& other = *fresh.processor->synth.getSynthVoice (0)->magnetEngine;
        other.updatePosition (n, actionOn);

        auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (bits (trackX (0, i)), bits (other.getPositionX()[(size_t) i])) << what << ", sample " << i;
            ASSERT_EQ (bits (trackY (0, i)), bits (other.getPositionY()[(size_t) i])) << what << ", sample " << i;
        }
        const auto& a = magnet (0);
        const auto& b = fresh.magnets()[0];
        for (auto [mine, theirs] : { std::pair { a.x.load(), b.x.load() }, std::pair { a.y.load(), b.y.load() },
                                     std::pair { a.speedOfs.load(), b.speedOfs.load() },
                                     std::pair { a.velX.load(), b.velX.load() }, std::pair { a.dirX.load(), b.dirX.load() },
                                     std::pair { a.posModX.load(), b.posModX.load() } })
            EXPECT_EQ (bits (mine), bits (theirs)) << what;
        EXPECT_EQ (a.speedNegative.load(), b.speedNegative.load()) << what;
    }

    EngineFixture f { rate, block };
    MagnetEngine& engine = *f.processor->synth.getSynthVoice (0)->magnetEngine;
};
} // namespace

TEST_F (MagnetMotion, TravelAtTheDefaultsMovesByTheSpeedsStepPerSample)
{
    // At the default speed scales a full "magSpeed" covers 30 x 12 / sr per sample: 0.0075 at 48 kHz.
    struct Case { float speed, step; };
    const Case cases[] = {
        { 1.0f, 0.0075f },
        { -1.0f, -0.0075f },                                     // a negative speed turns the direction
        { 0.1f, magnitude (0.1f) * 12.0f / (float) rate },
        { 0.5f, magnitude (0.5f) * 12.0f / (float) rate },
    };
    for (const auto& c : cases)
    {
        magnet (0).speedOfs = 0.0f;
        magnet (0).dirX = 1.0f;
        magnet (0).speedNegative = false;
        f.setRaw ("magSpeed0", c.speed);
        move();
        for (int i = 1; i < 60; ++i)
            ASSERT_NEAR (trackX (0, i) - trackX (0, i - 1), c.step, 1.0e-6f) << c.speed << " at " << i;
        EXPECT_FLOAT_EQ (magnet (0).x, trackX (0, block - 1)) << c.speed;
        EXPECT_FLOAT_EQ (trackY (0, 100), 0.5f) << "only x travels by default";
    }
}

TEST_F (MagnetMotion, AStillMagnetSitsWhereItsKnobsPutIt)
{
    f.setRaw ("magLeftRight0", -0.5f);
    f.setRaw ("magUpDown0", 0.6f);
    move();
    for (int i : { 0, 300, block - 1 })
    {
        EXPECT_FLOAT_EQ (trackX (0, i), 0.25f);
        EXPECT_FLOAT_EQ (trackY (0, i), 0.2f);
    }
    EXPECT_FLOAT_EQ (magnet (0).x, 0.25f);
    EXPECT_FLOAT_EQ (magnet (0).y, 0.2f);
}

TEST_F (MagnetMotion, EdgesStopAndTurnOnlyBeyondTheRange)
{
    // A travel offset puts the magnet at the edge or a hair beyond it; open axes wrap instead.
    struct Case { float offset; bool open; float x, dirX; };
    const Case cases[] = {
        { 0.5f, false, 1.0f, 1.0f },                  // exactly 1: no bounce
        { 0.5000001f, false, 1.0f, -1.0f },           // just above: clamped and turned
        { -0.5000001f, false, 0.0f, -1.0f },
        { 0.75f, true, 0.25f, 1.0f },                 // wraps around
    };
    for (const auto& c : cases)
    {
        magnet (0).speedOfs = c.offset;
        magnet (0).dirX = 1.0f;
        magnet (0).openLR = c.open;
        move();
        EXPECT_FLOAT_EQ (magnet (0).x, c.x) << c.offset;
        EXPECT_FLOAT_EQ (trackX (0, 0), c.x) << c.offset;
        EXPECT_EQ (magnet (0).dirX.load(), c.dirX) << c.offset;
    }
}

// A block whose magnet settles repeats its last position to the end; bit for bit what
// blocks of one sample each give, awake entries, edges, wrap, centre warp and physics alike.
TEST_F (MagnetMotion, ABlockMovesAsSingleSampleBlocksDo)
{
    struct Case { float speed, offset; bool open; float centerX; float velX; bool actionOn; };
    const Case cases[] = {
        { 0.0f, 0.0f, false, 0.0f, 0.0f, false },           // settles at once
        { 0.0f, 0.5000001f, false, 0.0f, 0.0f, false },     // turns at the edge, then settles
        { 0.0f, 0.75f, true, 0.0f, 0.0f, false },           // wraps, then settles
        { 0.3f, 0.0f, false, 0.0f, 0.0f, false },           // travels
        { 0.0f, 0.1f, false, 0.4f, 0.0f, false },           // centre warp
        { 0.0f, 0.0f, false, 0.0f, 0.002f, true },          // physics velocity
    };
    constexpr int n = 300;
    for (const auto& c : cases)
    {
        f.setRaw ("magSpeed0", c.speed);
        f.setRaw ("centerX", c.centerX);
        magnet (0).speedOfs = c.offset;
        magnet (0).dirX = 1.0f;
        magnet (0).openLR = c.open;
        magnet (0).velX = c.velX;
        magnet (0).lastSpeed = c.speed;
        const MagnetData start = magnet (0);

        auto wake = [this]
        {
            for (auto* id : { "magSpeed0", "magLeftRight0", "magUpDown0" })
                f.entry (id).activate();
        };
        wake();
        move (n, c.actionOn);
        std::vector<float> wholeX (n), wholeY (n);
        for (int i = 0; i < n; ++i)
        {
            wholeX[(size_t) i] = trackX (0, i);
            wholeY[(size_t) i] = trackY (0, i);
        }

        magnet (0) = start;
        wake();
        for (int i = 0; i < n; ++i)
        {
            move (1, c.actionOn);
            ASSERT_EQ (std::bit_cast<uint32_t> (trackX (0, 0)), std::bit_cast<uint32_t> (wholeX[(size_t) i]))
                << c.speed << " " << c.offset << " sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (trackY (0, 0)), std::bit_cast<uint32_t> (wholeY[(size_t) i]))
                << c.speed << " " << c.offset << " sample " << i;
        }
    }
}

// A block that starts where the last one came to rest repeats that state without stepping it: bit for
// bit what an engine that never saw the magnet rest works out, and only while nothing changed.
TEST_F (MagnetMotion, ABlockStartingAtRestMatchesAFreshEngine)
{
    struct Case { float speed, offset; bool open; float centerX; float velX; bool actionOn; bool travelsX; };
    const Case cases[] = {
        { 0.0f, 0.0f, false, 0.0f, 0.0f, false, true },       // awake entries, nothing moves
        { 0.0f, 0.5000001f, false, 0.0f, 0.0f, false, true }, // turned at the edge, then at rest
        { 0.0f, 0.75f, true, 0.0f, 0.0f, false, true },       // wrapped, then at rest
        { 0.0f, 0.1f, false, 0.4f, 0.0f, false, true },       // centre warp
        { 0.4f, 0.2f, false, 0.0f, 0.0f, false, false },      // a speed on an axis that does not travel
        { 0.0f, 0.0f, false, 0.0f, 0.0f, true, true },        // physics at rest
        { 0.3f, 0.0f, false, 0.0f, 0.0f, false, true },       // travels: never at rest
    };
    constexpr int n = 64;
    for (const auto& c : cases)
    {
        magnet (0).speedOfs = c.offset;
        magnet (0).dirX = 1.0f;
        magnet (0).openLR = c.open;
        magnet (0).speedLR = c.travelsX;
        magnet (0).velX = c.velX;
        setMotionKnobs (f, c.speed, c.centerX);
        move (n, c.actionOn);
        const MagnetData settled = magnet (0);
        move (n, c.actionOn);
        expectAsFreshEngine (settled, c.speed, c.centerX, n, c.actionOn,
                             std::to_string (c.speed) + " " + std::to_string (c.offset));
    }
}

// A magnet at rest whose record, knobs or view change stays at rest no longer: the block after the
// change is bit for bit what an engine that never saw the rest works out from the changed record.
TEST_F (MagnetMotion, AChangeAfterARestMovesAsAFreshEngineDoes)
{
    struct Change { const char* what; float x, offset, speed, centerX, velX; bool travelsX, open; };
    constexpr float restOffset = 0.2f;
    const Change changes[] = {
        { "nothing", -1.0f, restOffset, 0.0f, 0.0f, 0.0f, true, false },
        { "the editor moves it", 0.9f, restOffset, 0.0f, 0.0f, 0.0f, true, false },
        { "its offset", -1.0f, 0.35f, 0.0f, 0.0f, 0.0f, true, false },
        { "a negative speed", -1.0f, restOffset, -0.3f, 0.0f, 0.0f, true, false },
        { "the centre warp", -1.0f, restOffset, 0.0f, 0.4f, 0.0f, true, false },
        { "no travel, velocity -0", -1.0f, restOffset, 0.0f, 0.0f, -0.0f, false, false },
        { "open edges", -1.0f, restOffset, 0.0f, 0.0f, 0.0f, true, true },
    };
    constexpr int n = 64;
    for (const auto& c : changes)
    {
        magnet (0).speedOfs = restOffset;
        magnet (0).dirX = 1.0f;
        magnet (0).speedLR = true;
        magnet (0).openLR = false;
        magnet (0).velX = 0.0f;
        setMotionKnobs (f, 0.0f, 0.0f);
        move (n);
        move (n);   // at rest

        if (c.x >= 0.0f)
            magnet (0).x = c.x;
        magnet (0).speedOfs = c.offset;
        magnet (0).velX = c.velX;
        magnet (0).speedLR = c.travelsX;
        magnet (0).openLR = c.open;
        setMotionKnobs (f, c.speed, c.centerX);
        const MagnetData changed = magnet (0);
        move (n);
        expectAsFreshEngine (changed, c.speed, c.centerX, n, false, c.what);
    }
}

TEST_F (MagnetMotion, TurningTheSpeedNegativeTurnsTheDirectionOnce)
{
    f.setRaw ("magSpeed0", 0.5f);
    move();
    EXPECT_EQ (magnet (0).dirX.load(), 1.0f);
    f.setRaw ("magSpeed0", -0.5f);
    move();
    EXPECT_EQ (magnet (0).dirX.load(), -1.0f);
    EXPECT_EQ (magnet (0).dirY.load(), -1.0f);
    move();
    EXPECT_EQ (magnet (0).dirX.load(), -1.0f) << "staying negative turns nothing";
}

TEST_F (MagnetMotion, HeldMagnetGlidesTowardsItsTarget)
{
    // 0.5 x (1 - 0.993^512) of a 0.5 jump after one 512-sample block, whatever the host's block size.
    const float covered = 0.5f * (1.0f - std::pow (1.0f - 0.007f, 512.0f));
    EXPECT_NEAR (covered, 0.4863f, 1.0e-3f);
    for (int hostBlock : { 512, 64 })
    {
        f.setRaw ("magLeftRight0", -0.5f);
        magnet (0).heldByMouse = false;
        move();
        move();
        ASSERT_FLOAT_EQ (magnet (0).x, 0.25f);

        magnet (0).heldByMouse = true;
        magnet (0).x = 0.75f;                   // the dragged target, written once
        for (int done = 0; done < 512; done += hostBlock)
            move (hostBlock);
        EXPECT_NEAR (magnet (0).x - 0.25f, covered, 1.0e-4f) << hostBlock;
        EXPECT_FLOAT_EQ (trackX (0, hostBlock - 1), magnet (0).x) << hostBlock;
    }
}

TEST_F (MagnetMotion, PhysicsVelocityFollowsTheSpeedKnob)
{
    f.setRaw ("magSpeed0", 0.5f);
    move (block, true);
    EXPECT_NEAR (magnet (0).velX.load(), magnitude (0.5f), 1.0e-5f);
    EXPECT_EQ (magnet (0).velY.load(), 0.0f) << "y does not travel";

    // A change of 0.0001 or less leaves the velocity alone.
    magnet (0).velX = 0.2f;
    f.setRaw ("magSpeed0", 0.50005f);
    move (1, true);
    EXPECT_NEAR (magnet (0).velX.load(), 0.2f, 1.0e-6f);
}

TEST_F (MagnetMotion, PositionModulationMovesTheTracksOnlyForSourcesAllVoicesShare)
{
    // ENV1 runs per voice, so each voice adds it itself; LFO 1 without "per voice" moves the tracks.
    struct Case { int source; bool movesTracks; };
    for (const auto& c : { Case { 0, false }, Case { 2, true } })
    {
        f.router().lfoPerVoice[0] = false;
        f.fillSource (c.source, 0.5f);
        auto& slot = f.processor->magPosMods[0].slots[0];
        slot.source = c.source;
        slot.startX = 0.0f;
        slot.endX = 0.2f;
        slot.active = true;
        move();
        EXPECT_NEAR (magnet (0).x, 0.6f, 1.0e-6f) << c.source;
        EXPECT_NEAR (magnet (0).posModX.load(), 0.1f, 1.0e-6f) << c.source;
        EXPECT_NEAR (engine.getPosModOffsetX (0, 0), 0.1f, 1.0e-6f) << c.source;
        EXPECT_NEAR (trackX (0, 10), c.movesTracks ? 0.6f : 0.5f, 1.0e-6f) << c.source;
        slot.active = false;
        f.fillSource (c.source, 0.0f);
    }
}

// Through the block loop: the physics' reach, "actionDepth" and "actionSmooth" reach the
// display engine, whose Action sources follow the magnets' closeness at the slew rate.
TEST (MagnetActionSources, TwoMagnetsOnOneSpotRaiseEachOthersSourceAtTheSlewRate)
{
    EngineFixture f (48000.0, 512);
    f.setRaw ("mag0_exists", 1.0f);
    f.setRaw ("mag1_exists", 1.0f);
    f.setRaw ("actionEnabled", 1.0f);
    f.setRaw ("attraction", 0.3f / 1.3f);      // reach 0.2 + 1.3 x 0.3 / 1.3 = 0.5
    f.setRaw ("actionRepulsion", 0.0f);
    f.setRaw ("actionDepth", 1.0f);
    f.setRaw ("actionSmooth", 0.0f);           // slew 0.001 per sample

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> rows[2];
    for (int b = 0; b < 3; ++b)
    {
        f.processor->processBlock (buffer, midi);
        for (int m = 0; m < 2; ++m)
        {
            const auto& row = f.router().sourceBuffers[(size_t) (MagnetEngine::firstActionSource + m)];
            rows[m].insert (rows[m].end(), row.begin(), row.begin() + 512);
        }
    }

    const auto& engine = *f.processor->synth.getSynthVoice (0)->magnetEngine;
    EXPECT_NEAR (engine.actionReach, 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (engine.actionGain, 1.0f);
    EXPECT_FLOAT_EQ (engine.actionSlew, 0.001f);
    for (int m = 0; m < 2; ++m)
    {
        for (size_t i = 0; i < rows[m].size(); ++i)
            ASSERT_NEAR (rows[m][i], std::min (0.001f * (float) (i + 1), 1.0f), 2.0e-5f) << m << " at " << i;
        EXPECT_FLOAT_EQ (f.router().getSourcePosition (MagnetEngine::firstActionSource + m), 1.0f);
    }
    EXPECT_EQ (f.router().sourceBuffers[(size_t) MagnetEngine::firstActionSource + 2][100], 0.0f) << "no magnet 2";

    // Action off: the rows fall silent, the levels wait.
    f.setRaw ("actionEnabled", 0.0f);
    f.processor->processBlock (buffer, midi);
    EXPECT_EQ (f.router().sourceBuffers[(size_t) MagnetEngine::firstActionSource][0], 0.0f);
    EXPECT_FLOAT_EQ (engine.getActionLevel (0), 1.0f);
}

// The editor drags, flicks and reads the magnets while the audio thread moves them with the
// physics on: every value crosses whole (the ThreadSanitizer job runs this) and stays in range.
TEST (MagnetMotionHandover, DraggingWhileAudioRunsKeepsEveryValueWhole)
{
    EngineFixture f (48000.0, 256);
    for (int m = 0; m < 3; ++m)
    {
        const auto n = juce::String (m);
        f.setRaw (("mag" + n + "_exists").toRawUTF8(), 1.0f);
        f.setRaw (("magSpeed" + n).toRawUTF8(), 0.2f + 0.2f * (float) m);
    }
    f.setRaw ("actionEnabled", 1.0f);

    testsupport::RoundThread audio ([&, buffer = juce::AudioBuffer<float> (2, 256), midi = juce::MidiBuffer()]() mutable
                                    { f.processor->processBlock (buffer, midi); });

    // Now and then the editor waits for a block, so that edits and blocks surely meet.
    constexpr int edits = 2000, editsPerBlock = 100;
    auto& magnets = f.magnets();
    const auto& engine = *f.processor->synth.getSynthVoice (0)->magnetEngine;
    float seen = 0.0f;
    for (int k = 0; k < edits; ++k)
    {
        if (k % editsPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());
        auto& held = magnets[(size_t) (k % 3)];
        held.heldByMouse = k % 7 < 4;
        held.x = (float) (k % 100) / 100.0f;
        held.y = 0.5f;
        if (k % 7 == 4)
        {
            held.dirX = 0.6f;          // a flick's direction
            held.dirY = -0.8f;
            held.speedDU = true;
        }
        seen += magnets[1].x.load() + engine.getPosModOffsetX (1, 0)
                + f.router().getSourcePosition (MagnetEngine::firstActionSource);
    }
    audio.stop();

    EXPECT_TRUE (std::isfinite (seen));
    for (const auto& m : magnets)
    {
        EXPECT_GE (m.x.load(), 0.0f);
        EXPECT_LE (m.x.load(), 1.0f);
        EXPECT_TRUE (std::isfinite (m.velX.load()));
    }
}

} // namespace MagnetMotionTests
