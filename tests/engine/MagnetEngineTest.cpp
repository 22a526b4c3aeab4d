#include "MagnetEngineFixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace MagnetEngineTests
{

namespace
{
constexpr float pullTolerance = 1.0e-4f;

TEST_F (MagnetEngineTest, WithoutMagnetsOrShapingTheOscillatorPassesBitForBit)
{
    oscillator.fillShape (BufferOscillator::sine);
    std::vector<float> block (512), original;
    for (int round = 0; round < 4; ++round)
    {
        for (auto& s : block)
            s = oscillator.nextSample();
        original = block;
        engine->process (block.data(), (int) block.size());
        ASSERT_EQ (std::memcmp (block.data(), original.data(), block.size() * sizeof (float)), 0) << round;
    }

    // The cycle holds the block's last sample at its cycle position.
    const int length = engine->getCycleLength();
    EXPECT_EQ (length, (int) (sampleRate / 440.0));
    const int j = std::min ((int) (length * oscillator.phase), length - 1);
    EXPECT_EQ (engine->getCycleBuffer()[j], original.back());
}

TEST_F (MagnetEngineTest, FastPathStillStopsNonFiniteSamples)
{
    float block[4] = { 0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f };
    engine->process (block, 4);
    EXPECT_EQ (block[0], 0.25f);
    EXPECT_EQ (block[1], 0.0f);
    EXPECT_EQ (block[2], 0.0f);
    EXPECT_EQ (block[3], -0.5f);
}

// The output guard, bit for bit against its plain definition, on every lane of a vector and the tail.
TEST_F (MagnetEngineTest, OutputGuardMatchesItsDefinition)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float values[] = { 0.25f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.5f, -1.5f, 1.0f, -1.0f,
                             -0.0f, 0.0f, 1.0e30f, -1.0e-40f, std::numeric_limits<float>::max(),
                             std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f), -0.999f };
    constexpr int length = 37;
    std::vector<float> block (length), expected (length);
    for (int i = 0; i < length; ++i)
    {
        block[(size_t) i] = values[(size_t) i % std::size (values)];
        const float v = block[(size_t) i];
        expected[(size_t) i] = std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
    }
    engine->process (block.data(), length);
    for (int i = 0; i < length; ++i)
        EXPECT_EQ (std::bit_cast<uint32_t> (block[(size_t) i]), std::bit_cast<uint32_t> (expected[(size_t) i])) << i;
}

// A frequency below zero runs the phase backwards; the cycle capture must still
// land inside the cycle (it once wrote before it, over the engine's own fields).
TEST_F (MagnetEngineTest, NegativeFrequenciesKeepTheCycleCaptureInBounds)
{
    struct Case { const char* name; float hz; bool magnet; };
    const Case cases[] = { { "fast path, -30 kHz", -30000.0f, false }, { "magnet, -30 kHz", -30000.0f, true },
                           { "magnet, -440 Hz", -440.0f, true }, { "fast path, -440 Hz", -440.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        magnet (0).exists = false;
        if (c.magnet)
            place (0, 0.5f, 0.0f);
        engine->setFrequency (c.hz);
        oscillator.phase = 0.5;

        std::vector<float> block (512, 0.5f);
        for (int round = 0; round < 3; ++round)
        {
            engine->process (block.data(), (int) block.size());
            for (float v : block)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << v;
        }

        EXPECT_EQ (engine->getFrequency(), c.hz);
        EXPECT_EQ (engine->getCycleLength(), 1);   // no cycle below two samples
        EXPECT_TRUE (std::isfinite (engine->getCycleBuffer()[0]));
        EXPECT_EQ (engine->getSampleRate(), sampleRate);
    }
}

TEST_F (MagnetEngineTest, OneMagnetPullsTowardsItsLevelByTheSquaredProfile)
{
    place (0, 0.5f, 0.0f);
    struct Case { double phase; float out; };
    // Radius 0.1: centre fully pulled, half the radius a quarter of the way, the edge untouched.
    const Case cases[] = { { 0.5, 0.0f }, { 0.55, 0.6f }, { 0.45, 0.6f }, { 0.6, 0.8f }, { 0.65, 0.8f }, { 0.0, 0.8f } };
    for (auto c : cases)
        EXPECT_NEAR (processAt (c.phase, 0.8f), c.out, pullTolerance) << c.phase;
    EXPECT_NEAR (magnet (0).radius, 0.1f, 1.0e-6f);
    EXPECT_EQ (magnet (0).polarity, 0.0f);
}

// A note-on wakes the magnet entries. Held at their block value, they still fall idle after
// as many reads as one read per sample would have made, no sooner and no later.
TEST_F (MagnetEngineTest, WokenEntriesFallIdleAfterOneReadPerSampleOfTheirLimit)
{
    place (0, 0.5f, 0.5f);
    auto& force = fixture.paramCache().entryForSlot (ParamCache::firstMagnetSlot);
    constexpr int blockSize = 512;
    std::vector<float> block (blockSize);
    engine->noteOn (1.0f);
    const int awakeBlocks = force.idleLimit / blockSize;
    for (int b = 0; b <= awakeBlocks; ++b)
    {
        ASSERT_TRUE (force.active.load()) << b;
        std::fill (block.begin(), block.end(), 0.25f);
        engine->process (block.data(), blockSize);
    }
    EXPECT_FALSE (force.active.load());
}

TEST_F (MagnetEngineTest, ForceBelowOneThousandthDoesNothingEvenWithEchoAndEffect)
{
    place (0, 0.5f, 0.0f);
    fixture.setRaw ("magForce0", 0.0009f);
    fixture.setRaw ("magFx0", 1.0f);
    fixture.setRaw ("magDelay0", 0.1f);
    fixture.setRaw ("magFeedback0", 0.5f);
    for (double phase : { 0.5, 0.52, 0.45 })
        EXPECT_EQ (processAt (phase, 0.8f), 0.8f) << phase;
    const float* record = engine->getMagnetCycle (0);
    for (int j = 0; j < engine->getCycleLength(); ++j)
        ASSERT_EQ (record[j], 0.0f) << j;
}

TEST_F (MagnetEngineTest, TwoMagnetsOnOneSpotAddTheirDisplacements)
{
    place (0, 0.5f, 0.0f);
    place (1, 0.5f, 0.0f);
    // Each works on the input: -0.8 twice at the centre, -0.2 twice at half the radius.
    EXPECT_NEAR (processAt (0.5, 0.8f), -0.8f, pullTolerance);
    EXPECT_NEAR (processAt (0.55, 0.8f), 0.4f, pullTolerance);
}

TEST_F (MagnetEngineTest, HardWallStopsTheReachAcrossTheCycleEnd)
{
    place (0, 0.02f, 0.0f);
    EXPECT_NEAR (processAt (0.97, 0.8f), 0.6f, pullTolerance);
    fixture.processor->flags.hardWall = true;
    EXPECT_EQ (processAt (0.97, 0.8f), 0.8f);
    EXPECT_NEAR (processAt (0.07, 0.8f), 0.6f, pullTolerance);
}

TEST_F (MagnetEngineTest, FullPolarityPutsThePeakOnARingAtHalfTheRadius)
{
    place (0, 0.5f, 0.0f);
    fixture.setRaw ("magPolarity0", 1.0f);
    EXPECT_NEAR (processAt (0.55, 0.8f), 0.0f, pullTolerance);
    EXPECT_NEAR (processAt (0.45, 0.8f), 0.0f, pullTolerance);
    EXPECT_NEAR (processAt (0.5, 0.8f), 0.8f, pullTolerance);
    fixture.processor->flags.sameForm = true;
    EXPECT_NEAR (processAt (0.5, 0.8f), 0.0f, pullTolerance);
}

TEST_F (MagnetEngineTest, FullResolutionPullsEverywhereInsideTheRadius)
{
    place (0, 0.5f, 0.0f);
    fixture.setRaw ("magResolution0", 1.0f);
    for (double phase : { 0.5, 0.53, 0.59, 0.41 })
        EXPECT_NEAR (processAt (phase, 0.8f), 0.0f, pullTolerance) << phase;
    EXPECT_EQ (processAt (0.61, 0.8f), 0.8f);
}

TEST_F (MagnetEngineTest, ClipAtTheCentreActsOnThePulledSample)
{
    // Level 0.2 at the centre, then Clip at a = 1, r = 0.1: tanh (20 x 0.2).
    place (0, 0.5f, 0.2f);
    fixture.setRaw ("magFx0", 1.0f);
    EXPECT_NEAR (processAt (0.5, 0.8f), std::tanh (4.0f), pullTolerance);
}

TEST_F (MagnetEngineTest, GroupFilterHidesMagnetsOfOtherGroupsWithoutTouchingTheRecords)
{
    place (0, 0.5f, 0.0f);
    magnet (0).group = 0;
    engine->groupFilter = -2;
    EXPECT_EQ (processAt (0.5, 0.8f), 0.8f);
    EXPECT_TRUE (magnet (0).exists);
    engine->groupFilter = 1;
    EXPECT_EQ (processAt (0.5, 0.8f), 0.8f);
    engine->groupFilter = 0;
    EXPECT_NEAR (processAt (0.5, 0.8f), 0.0f, pullTolerance);
    EXPECT_TRUE (engine->hasGroups());
    EXPECT_NEAR (engine->getGroupBuffer (0)[0], -0.8f, pullTolerance);
}

// In a render pass an engine keeps its set-up while the pass's group of entries holds at the revision the
// set-up was worked out at. Any edit between two passes, one an engine sat out included, must still shape
// the next block of every engine of the pass exactly as an engine that works its set-up out afresh shapes it.
TEST_F (MagnetEngineTest, EditsBetweenBlocksShapeTheNextBlockAsAFreshSetUpDoes)
{
    // The fixture's engine and two others share the pass, one of them behind a group filter; one renders alone.
    std::array<std::unique_ptr<MagnetEngine>, 4> pass;
    pass[0] = std::move (engine);
    for (size_t v = 1; v < pass.size(); ++v)
    {
        pass[v] = std::make_unique<MagnetEngine> (*pass[0]);
        pass[v]->bind (pass[0]->getBindings());
    }
    const bool inPass[] = { true, true, true, false };
    MagnetPass shared;
    pass[2]->groupFilter = -2;
    size_t first = 0;   // the engines before it no longer sound
    int sitsOutRound = -1;   // the round in which engine 1 renders nothing
    std::array<MagnetData, MagnetEngine::numMagnets> ownRecords;

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        { "nothing", [] {} },
        { "force", [this] { fixture.setRaw ("magForce0", 0.4f); } },
        { "mapping", [this]
          {
              fixture.fillSource (2, 0.5f);
              fixture.router().addMapping (2, ParamCache::slotForId ("magForce1"), -0.5f);
          } },
        { "mapping removed", [this] { fixture.router().removeMapping (2, ParamCache::slotForId ("magForce1")); } },
        { "size", [this] { fixture.setRaw ("magSize0", -0.5f); } },
        { "shape", [this] { fixture.setRaw ("magShape0", 0.5f); } },
        { "woken shape", [this] { fixture.paramCache().getEntry ("magShape0")->activate(); } },
        // Silent while the pass notes its group again, an engine must not keep what it read before.
        { "one engine sits out a change", [&, this]
          {
              sitsOutRound = 2;
              fixture.setRaw ("magForce0", -0.2f);
          } },
        { "one engine sits out a change and its undoing", [&, this]
          {
              sitsOutRound = 2;
              fixture.setRaw ("magBend1", 0.4f);
              fixture.paramCache().readAll();
              pass[0]->beginPass (shared);
              fixture.setRaw ("magBend1", 0.0f);
          } },
        { "note on", [&pass] { for (auto& e : pass) e->noteOn (0.8f); } },
        // An edit of an entry outside the set-up: the idle entries' group no longer holds, the set-up does.
        { "edit elsewhere in the cache", [this] { fixture.paramCache().getEntry ("filterCutoff")->activate(); } },
        // The engines and their copies count 128 reads each: the entry falls idle under the first
        // engine's copy in the second pass, and the later engines of that pass must see it idle.
        { "shape falls idle within a pass", [this]
          {
              fixture.setRaw ("magShape0", -0.6f);
              auto* shape = fixture.paramCache().getEntry ("magShape0");
              shape->activate();
              shape->readCount = shape->idleLimit - 1200;
          } },
        { "phase", [this] { fixture.setRaw ("magPhase1", 0.3f); } },
        { "magnet zoom", [this] { fixture.setRaw ("magZoom", 0.5f); } },
        { "view zoom", [this] { fixture.setRaw ("zoomX", 0.3f); } },
        { "view back", [this] { fixture.setRaw ("zoomX", 0.0f); } },
        { "noise", [this] { fixture.setRaw ("noiseLayer", 0.2f); } },
        { "third magnet", [this] { place (2, 0.7f, -0.5f); } },
        { "grouped magnet", [this] { magnet (2).group = 0; } },
        { "mute", [this] { magnet (0).muted = true; } },
        { "anchor", [this] { magnet (1).anchored = true; } },
        { "effect type", [this] { magnet (2).fxType = 3; fixture.setRaw ("magFx2", 0.6f); } },
        { "pitch", [&pass] { for (auto& e : pass) e->setFrequency (587.33f); } },
        { "sample rate", [&pass] { for (auto& e : pass) e->prepare (48000.0, 512); } },
        { "straighten", [this] { fixture.setRaw ("straighten", 0.4f); } },
        { "vertical centre", [this] { fixture.setRaw ("centerY", 0.3f); } },
        { "vertical zoom", [this] { fixture.setRaw ("zoomY", 0.4f); } },
        { "auto zoom", [this]
          {
              fixture.processor->autoZoomFactor = 1.5f;
              fixture.processor->autoZoomShift = 0.1f;
              fixture.processor->flags.autoZoom = true;
          } },
        { "view centre and warp", [this] { fixture.setRaw ("centerX", 0.2f); fixture.setRaw ("warpX", 0.5f); } },
        { "phase offset", [this] { fixture.setRaw ("phaseGlobal", 0.25f); } },
        { "zoomed out, no repeat", [this]
          {
              fixture.setRaw ("zoomX", -0.5f);
              fixture.processor->flags.zoomOutRepeat = false;
          } },
        { "zoom back, repeat on", [this]
          {
              fixture.setRaw ("zoomX", 0.0f);
              fixture.processor->flags.zoomOutRepeat = true;
          } },
        { "hard wall and same form", [this]
          {
              fixture.processor->flags.hardWall = true;
              fixture.processor->flags.sameForm = true;
          } },
        { "noise before", [this] { fixture.setRaw ("noiseLayer", -0.3f); } },
        { "position slot", [this]
          {
              fixture.fillSource (0, 0.6f);
              auto& slot = fixture.processor->magPosMods[2].slots[0];
              slot.source = 0;
              slot.endX = 0.3f;
              slot.endY = -0.2f;
              slot.active = true;
          } },
        { "slotted magnet held", [this] { magnet (2).heldByMouse = true; } },
        { "slotted magnet let go", [this] { magnet (2).heldByMouse = false; } },
        { "slot off", [this] { fixture.processor->magPosMods[2].slots[0].active = false; } },
        { "magnet removed", [this] { magnet (1).exists = false; } },
        { "one engine paused", [&pass] { pass[1]->paused = true; } },
        { "paused engine resumes", [&pass] { pass[1]->paused = false; } },
        { "view warp back", [this] { fixture.setRaw ("warpX", 0.0f); fixture.setRaw ("centerX", 0.0f); } },
        { "one engine smoothing", [&pass] { pass[2]->displaySmoothing = true; } },
        // The later engines take the first one's reading of the records only where it read the same ones.
        { "first engine filtered", [&pass] { pass[0]->groupFilter = -2; } },
        { "first engine unfiltered", [&pass] { pass[0]->groupFilter = -1; } },
        { "one engine on records of its own", [&, this]
          {
              std::copy_n (&magnet (0), MagnetEngine::numMagnets, ownRecords.begin());
              ownRecords[0].muted = true;
              ownRecords[3].exists = true;
              pass[1]->setRecords (ownRecords.data());
          } },
        { "back on the shared records", [&, this] { pass[1]->setRecords (&magnet (0)); } },
        { "first engine ends", [&first] { first = 1; } },
    };

    place (0, 0.3f, 0.6f);
    place (1, 0.55f, -0.4f);
    constexpr int blockSize = 128;      // over a cycle, so that every magnet shapes some samples
    auto input = [] (int i) { return 0.9f * std::sin (0.21f * (float) i); };
    std::vector<float> warm (blockSize), fresh (blockSize);
    double phase = 0.1;

    // One render pass, each engine followed by a copy of itself bound again, so that it keeps nothing
    // of its last set-up, on the same block.
    auto renderPass = [&] (const char* name, int round)
    {
        fixture.paramCache().readAll();
        pass[first]->beginPass (shared);
        for (size_t v = first; v < pass.size(); ++v)
        {
            if (v == 1 && round == sitsOutRound)
                continue;
            auto copy = std::make_unique<MagnetEngine> (*pass[v]);
            copy->bind (pass[v]->getBindings());
            copy->pass = nullptr;
            pass[v]->pass = inPass[v] ? &shared : nullptr;
            for (int i = 0; i < blockSize; ++i)
                warm[(size_t) i] = fresh[(size_t) i] = input (i);
            std::swap (engine, pass[v]);
            processFrom (phase, warm);
            std::swap (engine, pass[v]);
            std::swap (engine, copy);
            processFrom (phase, fresh);
            std::swap (engine, copy);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (warm[(size_t) i]), std::bit_cast<uint32_t> (fresh[(size_t) i]))
                    << name << " block " << round << " engine " << v << " sample " << i;
        }
        phase += 0.013;
    };

    for (const auto& edit : edits)
    {
        // Idle entries, two passes that change nothing, the edit, and two passes after it.
        fixture.paramCache().deactivateAll();
        sitsOutRound = -1;
        for (int round = 0; round < 2; ++round)
            renderPass (edit.name, round);
        edit.apply();
        for (int round = 2; round < 4; ++round)
            renderPass (edit.name, round);
        if (HasFatalFailure())
            return;
    }
    engine = std::move (pass[0]);
}

// Each record's switches count for its own magnet, the last record's as much as the first's: a muted magnet,
// anchored or not, shapes nothing; a sounding one shapes, and splits the block only while grouped.
TEST_F (MagnetEngineTest, EachRecordsSwitchesCountForItsOwnMagnet)
{
    struct Case
    {
        const char* name;
        bool muted, anchored;
        int32_t group;
        bool shapes;
    };
    const Case cases[] = {
        { "sounding", false, false, -1, true },
        { "grouped", false, false, 0, true },
        { "second group", false, false, 1, true },
        { "anchored", false, true, -1, true },
        { "muted", true, false, -1, false },
        { "muted, anchored and grouped", true, true, 0, false },
    };
    constexpr int blockSize = 128;
    auto render = [&]
    {
        std::vector<float> block (blockSize);
        for (int i = 0; i < blockSize; ++i)
            block[(size_t) i] = 0.9f * std::sin (0.21f * (float) i);
        fixture.paramCache().readAll();
        processFrom (0.1, block);
        return block;
    };
    const auto none = render();
    std::vector<float> sounding;
    for (int m : { 0, 3, MagnetEngine::numMagnets - 1 })
        for (const auto& c : cases)
        {
            place (m, 0.3f, 0.6f);
            magnet (m).muted = c.muted;
            magnet (m).anchored = c.anchored;
            magnet (m).group = c.group;
            const auto shaped = render();
            auto same = [&shaped] (const std::vector<float>& other)
            {
                return std::equal (shaped.begin(), shaped.end(), other.begin(), [] (float a, float b)
                                   { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); });
            };
            EXPECT_EQ (! same (none), c.shapes) << c.name << ", magnet " << m;
            // An anchor pins the waveform where the plain magnet pulls it.
            if (&c == &cases[0])
                sounding = shaped;
            else if (c.anchored && ! c.muted)
                EXPECT_FALSE (same (sounding)) << c.name << ", magnet " << m;
            EXPECT_EQ (engine->hasGroups(), c.group >= 0 && ! c.muted) << c.name << ", magnet " << m;
            magnet (m) = MagnetData();
        }
}

// The CPU meter's gates follow the block's settings, also on a call that keeps the last call's set-up and
// after a reset cleared them.
TEST_F (MagnetEngineTest, GatesShowTheSettingsOfEveryBlockAndReturnAfterAReset)
{
    place (0, 0.3f, 0.6f);
    magnet (1).exists = true;
    magnet (1).group = 0;
    fixture.setRaw ("straighten", 0.4f);
    fixture.setRaw ("centerY", 0.3f);
    fixture.setRaw ("noiseLayer", 0.2f);
    fixture.processor->flags.autoZoom = true;
    using E = MagnetEngine;
    const std::array<bool, E::numGates> expected = [] {
        std::array<bool, E::numGates> on {};
        for (int g : { E::gateCenterY, E::gateAutoZoom, E::gateStraighten, E::gateNoisePost, E::gateSplit })
            on[(size_t) g] = true;
        return on;
    }();
    std::vector<float> block (64);
    auto expectGates = [&] (const char* when)
    {
        for (int g = 0; g < E::numGates; ++g)
            EXPECT_EQ (engine->gateFlags[(size_t) g].load(), expected[(size_t) g]) << when << ", gate " << g;
    };
    for (const char* when : { "first block", "held block" })
    {
        fixture.paramCache().readAll();
        std::fill (block.begin(), block.end(), 0.25f);
        processFrom (0.1, block);
        expectGates (when);
    }
    engine->reset();
    fixture.paramCache().readAll();
    processFrom (0.1, block);
    expectGates ("after a reset");
}

TEST_F (MagnetEngineTest, ApplySampleForceMatchesTheEngineForAPlainMagnet)
{
    place (0, 0.5f, 0.0f);
    processAt (0.5, 0.8f); // refreshes the record from the parameters
    EXPECT_NEAR (engine->applySampleForce (0.8f, 0.55f, true), 0.6f, 1.0e-5f);
    EXPECT_NEAR (engine->computeMagnetDisp (0, 0.55f, 0.8f, 0.5f, 0.1f, 0.0f, 1.0f, 0.0f, false, false, true), -0.2f,
                 1.0e-5f);
    magnet (0).x = 0.02f;
    EXPECT_NEAR (engine->applySampleForce (0.8f, 0.97f, true), 0.6f, 1.0e-5f);
    EXPECT_EQ (engine->applySampleForce (0.8f, 0.97f, false), 0.8f);
}

// Steady plain magnets are shaped block-wide through the profile table; while profiling, the same
// magnets are shaped sample by sample. Both forms must give the same bits, and capture the same cycle.
TEST_F (MagnetEngineTest, PlainMagnetsShapeAlikeSampleBySampleAndBlockWide)
{
    struct Case { const char* name; const char* id; float raw; bool hardWall; bool sameForm; float x; };
    const Case cases[] = {
        { "defaults", nullptr, 0.0f, false, false, 0.5f },
        { "part absolute", "magAbsolute", 0.4f, false, false, 0.5f },
        { "absolute", "magAbsolute", 1.0f, false, false, 0.5f },
        { "reach across the cycle end", nullptr, 0.0f, false, false, 0.02f },
        { "hard wall", nullptr, 0.0f, true, false, 0.02f },
        { "soft shape", "magShape0", -0.6f, false, false, 0.5f },
        { "flat shape", "magShape0", 0.5f, false, false, 0.5f },
        { "resolution just on", "magResolution0", 0.009f, false, false, 0.5f },
        { "resolution just under", "magResolution0", -0.009f, false, false, 0.5f },
        { "ring in the same form", "magPolarity0", 0.0f, false, true, 0.5f },
        { "zoomed beyond the cycle", "magZoom", 0.8f, false, false, 0.02f },
        { "pushing", "magForce0", -1.5f, false, false, 0.3f },
    };
    const std::pair<const char*, float> defaults[] = { { "magAbsolute", 0.0f }, { "magShape0", 0.0f },
                                                       { "magResolution0", 0.0f }, { "magPolarity0", -1.0f },
                                                       { "magZoom", 0.0f }, { "magForce0", 1.0f } };
    std::atomic<bool> profiling { false };
    auto bindings = engine->getBindings();
    bindings.profileSwitch = &profiling;
    engine->bind (bindings);

    // Signed zeros among the input: the pull must keep their displacement as the per-sample form does.
    std::vector<float> input (256);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = i % 7 == 0 ? -0.0f : 0.9f * std::sin (0.37f * (float) i);

    for (const auto& c : cases)
    {
        for (const auto& [id, value] : defaults)
            fixture.setRaw (id, value);
        if (c.id != nullptr)
            fixture.setRaw (c.id, c.raw);
        fixture.processor->flags.hardWall = c.hardWall;
        fixture.processor->flags.sameForm = c.sameForm;
        place (0, c.x, 0.3f);
        place (1, 0.7f, -0.6f);
        fixture.setRaw ("magSize1", 0.6f);
        fixture.paramCache().deactivateAll();

        std::vector<float> blockWide = input, bySample = input;
        profiling = false;
        processFrom (0.1, blockWide);
        const int length = engine->getCycleLength();
        const std::vector<float> cycle (engine->getCycleBuffer(), engine->getCycleBuffer() + length);
        profiling = true;
        processFrom (0.1, bySample);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (std::memcmp (&blockWide[i], &bySample[i], sizeof (float)), 0)
                << c.name << " sample " << i << ": " << blockWide[i] << " vs " << bySample[i];
        // The captured cycle, written at the places the block-wide form found on its way.
        ASSERT_EQ (std::memcmp (cycle.data(), engine->getCycleBuffer(), (size_t) length * sizeof (float)), 0) << c.name;
    }
}

TEST_F (MagnetEngineTest, RandomSettingsAndHostileInputsStayFiniteAndInRange)
{
    std::mt19937 rng (20240611);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);
    const char* bipolarIds[] = { "magSize", "magPolarity", "magShape", "magResolution", "magPhase", "magFx",
                                 "magUnfold", "magBend", "magFeedback" };
    const char* globalIds[] = { "magZoom", "magCenter", "zoomX", "warpX", "centerX", "zoomY", "centerY",
                                "straighten", "phaseGlobal", "noiseLayer" };
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e-40f };
    auto& flags = fixture.processor->flags;

    std::vector<float> block (512);
    for (int round = 0; round < 200; ++round)
    {
        for (int m = 0; m < MagnetEngine::numMagnets; ++m)
        {
            auto& r = magnet (m);
            r.exists = unit (rng) < 0.7f;
            r.x = unit (rng);
            r.y = unit (rng);
            r.muted = unit (rng) < 0.1f;
            r.openDU = unit (rng) < 0.3f;
            r.fxType = (int) (unit (rng) * 13.0f);
            r.group = (int) (unit (rng) * 9.0f) - 1;
            const auto n = juce::String (m);
            fixture.setRaw (("magForce" + n).toRawUTF8(), 2.0f * bipolar (rng));
            fixture.setRaw (("magDelay" + n).toRawUTF8(), 0.25f * bipolar (rng));
            for (auto* id : bipolarIds)
                fixture.setRaw ((juce::String (id) + n).toRawUTF8(), bipolar (rng));
        }
        fixture.setRaw ("magAbsolute", unit (rng));
        for (auto* id : globalIds)
            fixture.setRaw (id, unit (rng) < 0.5f ? 0.0f : bipolar (rng));
        flags.hardWall = unit (rng) < 0.5f;
        flags.sameForm = unit (rng) < 0.5f;
        flags.zoomOutRepeat = unit (rng) < 0.5f;
        const int filters[] = { -1, -2, 0, 1 };
        engine->groupFilter = filters[rng() % 4];
        engine->subBlockOffset = (int) (rng() % 2600);

        const float hz = 8.0f * std::pow (2500.0f, unit (rng));   // 8 Hz .. 20 kHz
        engine->setFrequency (hz);
        oscillator.phase = unit (rng);
        if (round % 7 == 0)
            engine->noteOn (1.0f);

        const int n = 1 + (int) (rng() % 512);
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = unit (rng) < 0.05f ? hostile[rng() % 5] : bipolar (rng);
        engine->process (block.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (block[(size_t) i])) << round << " " << i;
            ASSERT_LE (std::abs (block[(size_t) i]), 1.0f) << round << " " << i;
        }
    }
}
} // namespace

} // namespace MagnetEngineTests
