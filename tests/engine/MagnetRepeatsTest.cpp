/*
 * Runs two magnet engines through the same long chain of edits and demands bit-equal results. The
 * first test drives two whole fixtures in step, one whose motion calls may repeat the last result
 * and one that works each call out, and compares their state after every call. The second compares
 * shaped audio block by block: the running engine, whose set-up stands from earlier blocks,
 * against a copy of it that has just been bound again. In both tests the edits build on one
 * another, so their order is part of the test, and a failure ends the run after the edit that
 * caused it.
 */
#include "engine/EngineFixture.h"
#include "engine/MagnetEngineFixture.h"
#include "engine/MagnetEngine.h"
#include "engine/SynthVoice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace MagnetRepeatsTests
{

// The magnet engine's repeats of the last call's work must leave exactly what the full work leaves.
namespace
{
// A motion call that repeats the last one when nothing changed, against one that works every call out
// in full: both fixtures see the same edits between their calls.
class MagnetMotionRepeats : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 64;

    // The two fixtures must start alike and differ in repeatsMotion alone, since any other
    // difference would show up as a false mismatch. Clearing all magnets first leaves magnet 0 as
    // the only one, whatever the fixture set up.
    MagnetMotionRepeats()
    {
        for (auto* f : { &free, &full })
        {
            for (auto& m : f->magnets())
                m.exists = false;
            f->magnets()[0].exists = true;
            f->magnets()[0].x = 0.3f;
        }
        engine (full).repeatsMotion = false;
    }

    // Both fixtures are driven through the engine of voice 0, called directly with no note played.
    static MagnetEngine& engine (EngineFixture& f) { return *f.processor->synth.getSynthVoice (0)->magnetEngine; }

    // Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f count as different,
    // while a NaN matches a NaN with the same bits, which == would reject.
    static uint32_t bits (float v) { return std::bit_cast<uint32_t> (v); }

    // Everything a call leaves: the tracks, the records' motion, the knobs' read counts and the Action rows.
    void expectSame (const char* name, int round, int n)
    {
        const auto& a = engine (free);
        const auto& b = engine (full);
        // The global knobs a call reads: their block values, as the next reader finds them.
        for (const char* id : { "magSp", "allSpeed", "allSpeedDepth", "centerX", "centerY" })
        {
            const auto& ea = free.entry (id);
            const auto& eb = full.entry (id);
            ASSERT_EQ (bits (ea.value.load()), bits (eb.value.load())) << name << " round " << round << " " << id;
            // The value alone is not enough: a repeated call must also leave the read count and
            // the active flag as the full work does, or the two engines would part in a later
            // call.
            ASSERT_EQ (ea.readCount, eb.readCount) << name << " round " << round << " " << id;
            ASSERT_EQ ((bool) ea.active, (bool) eb.active) << name << " round " << round << " " << id;
        }
        for (int m = 0; m < MagnetEngine::numMagnets; ++m)
        {
            const auto& ra = free.magnets()[(size_t) m];
            const auto& rb = full.magnets()[(size_t) m];
            const float fields[][2] = { { ra.x, rb.x }, { ra.y, rb.y }, { ra.speedOfs, rb.speedOfs },
                                        { ra.speedYOfs, rb.speedYOfs }, { ra.velX, rb.velX }, { ra.velY, rb.velY },
                                        { ra.dirX, rb.dirX }, { ra.dirY, rb.dirY }, { ra.lastSpeed, rb.lastSpeed },
                                        { ra.posModX, rb.posModX }, { ra.posModY, rb.posModY } };
            // The records are compared for all magnets, those that do not exist included, so a
            // repeat may not leave a trace in an unused record either.
            for (const auto& f : fields)
                ASSERT_EQ (bits (f[0]), bits (f[1])) << name << " round " << round << " magnet " << m;
            ASSERT_EQ (ra.speedNegative.load(), rb.speedNegative.load()) << name << " round " << round;
            // The tracks, knobs and Action row below are compared only for magnets that exist.
            if (! ra.exists)
                continue;
            // A track row holds trackLength samples, so a longer block is compared only that far;
            // the Action rows further down are compared over all n samples.
            for (int i = 0; i < std::min (n, MagnetEngine::trackLength); ++i)
            {
                // The tracks lie in one buffer, a row of trackLength floats per magnet: sample 5
                // of magnet 2 is at 2 * trackLength + 5.
                const auto at = (size_t) (m * MagnetEngine::trackLength + i);
                ASSERT_EQ (bits (a.getPositionX()[at]), bits (b.getPositionX()[at]))
                    << name << " round " << round << " magnet " << m << " sample " << i;
                ASSERT_EQ (bits (a.getPositionY()[at]), bits (b.getPositionY()[at]))
                    << name << " round " << round << " magnet " << m << " sample " << i;
            }
            const juce::String suffix (m);
            for (const char* knob : { "magSpeed", "magLeftRight", "magUpDown" })
            {
                // Puts the magnet's number behind the knob's name, so magnet 0 gives "magSpeed0",
                // "magLeftRight0" and "magUpDown0".
                const auto id = knob + suffix;
                const auto& ea = free.entry (id.toRawUTF8());
                const auto& eb = full.entry (id.toRawUTF8());
                ASSERT_EQ (ea.readCount, eb.readCount) << name << " round " << round << " " << id;
                ASSERT_EQ ((bool) ea.active, (bool) eb.active) << name << " round " << round << " " << id;
            }
            const auto row = (size_t) (MagnetEngine::firstActionSource + m);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bits (free.router().sourceBuffers[row][(size_t) i]),
                           bits (full.router().sourceBuffers[row][(size_t) i]))
                    << name << " round " << round << " Action row " << m << " sample " << i;
        }
    }

    EngineFixture free { rate, block };
    EngineFixture full { rate, block };
};
} // namespace

// Each edit between calls reaches the next call as it reaches one worked out in full, including the
// calls after it in which the magnets come to rest again.
TEST_F (MagnetMotionRepeats, EditsBetweenCallsMoveTheMagnetsAsTheFullWorkDoes)
{
    using Apply = std::function<void (EngineFixture&)>;
    // The block length and the Action switch hold for the four calls of their own edit only. An
    // entry that leaves them out goes back to 64 samples with the Action off, which is all that
    // "Action off" does.
    struct Edit
    {
        const char* name;
        Apply apply;
        int n = block;
        bool actionOn = false;
    };
    // The lambda keeps the id as a bare pointer, so raw may only be given strings that outlive the
    // table, such as literals.
    auto raw = [] (const char* id, float v) { return [id, v] (EngineFixture& f) { f.setRaw (id, v); }; };
    // Nothing is reset between entries, so many of them undo or need an earlier one: "travels
    // again" restores the axis switched off two lines before, and "let go" ends the drag. Moving
    // or removing an entry changes what those after it test.
    const Edit edits[] = {
        { "nothing", [] (EngineFixture&) {} },
        { "left-right knob", raw ("magLeftRight0", 0.4f) },
        { "up-down knob", raw ("magUpDown0", -0.3f) },
        { "awake knobs", [] (EngineFixture& f)
          {
              for (auto* id : { "magSpeed0", "magLeftRight0", "magUpDown0" })
                  f.entry (id).activate();
          } },
        { "knob falls idle", [] (EngineFixture& f)
          {
              auto& e = f.entry ("magLeftRight0");
              e.activate();
              // Sets the count 67 below the limit. With one read counted per sample, the first
              // block of 64 ends 3 short of it, so the limit is met inside the second block and
              // not at a block's edge.
              e.readCount = e.idleLimit - block - 3;
          } },
        { "travels", raw ("magSpeed0", 0.6f) },
        { "stops at the edge", [] (EngineFixture& f)
          {
              f.setRaw ("magSpeed0", 0.0f);
              f.magnets()[0].speedOfs = 0.9f;
          } },
        { "speed on an axis that does not travel", [] (EngineFixture& f)
          {
              f.magnets()[0].speedLR = false;
              f.setRaw ("magSpeed0", 0.4f);
          } },
        { "travels again", [] (EngineFixture& f) { f.magnets()[0].speedLR = true; } },
        { "speed off", raw ("magSpeed0", 0.0f) },
        { "open edges", [] (EngineFixture& f) { f.magnets()[0].openLR = true; } },
        { "speed scale", raw ("magSp", 0.8f) },
        { "all speed", raw ("allSpeed", 0.3f) },
        { "all speed depth", raw ("allSpeedDepth", 0.7f) },
        { "awake global knob", [] (EngineFixture& f) { f.entry ("magSp").activate(); } },
        { "centre warp", raw ("centerX", 0.4f) },
        { "vertical centre", raw ("centerY", -0.5f) },
        { "mapped knob", [] (EngineFixture& f)
          {
              // Holds source 2 at a constant 0.5, so the mapping adds the same modulation in each
              // call and the magnet can come to rest under it.
              f.fillSource (2, 0.5f);
              f.router().addMapping (2, ParamCache::slotForId ("magUpDown0"), 0.3f);
          } },
        { "mapping removed", [] (EngineFixture& f)
          { f.router().removeMapping (2, ParamCache::slotForId ("magUpDown0")); } },
        { "second magnet", [] (EngineFixture& f)
          {
              f.magnets()[1].exists = true;
              f.magnets()[1].x = 0.35f;
          } },
        { "dragged", [] (EngineFixture& f)
          {
              f.magnets()[1].heldByMouse = true;
              f.magnets()[1].x = 0.8f;
          } },
        { "let go", [] (EngineFixture& f) { f.magnets()[1].heldByMouse = false; } },
        { "driven by the looper", [] (EngineFixture& f) { f.magnets()[0].drivenByLooper = true; } },
        { "looper stops", [] (EngineFixture& f) { f.magnets()[0].drivenByLooper = false; } },
        { "record moved", [] (EngineFixture& f) { f.magnets()[0].speedOfs = -0.1f; } },
        { "record velocity", [] (EngineFixture& f) { f.magnets()[1].velX = 0.2f; } },
        { "position slot", [] (EngineFixture& f)
          {
              f.fillSource (2, 0.5f);
              auto& slot = f.processor->magPosMods[1].slots[2];
              slot.source = 2;
              slot.endX = 0.2f;
              slot.active = true;
          } },
        { "slot off", [] (EngineFixture& f) { f.processor->magPosMods[1].slots[2].active = false; } },
        { "slot without a source", [] (EngineFixture& f)
          {
              auto& slot = f.processor->magPosMods[0].slots[1];
              slot.source = -1;
              slot.active = true;
          } },
        { "that slot off", [] (EngineFixture& f) { f.processor->magPosMods[0].slots[1].active = false; } },
        { "paused", [] (EngineFixture& f) { engine (f).paused = true; } },
        { "running", [] (EngineFixture& f) { engine (f).paused = false; } },
        { "Action on", [] (EngineFixture&) {}, block, true },
        { "Action off", [] (EngineFixture&) {} },
        // A bind forgets what the Action rows hold: rows written meanwhile are cleared again.
        { "bound again over written rows", [] (EngineFixture& f)
          {
              for (int m = 0; m < MagnetEngine::numMagnets; ++m)
                  std::fill_n (f.router().sourceBuffers[(size_t) (MagnetEngine::firstActionSource + m)].begin(),
                               block, 0.5f);
              // The engine gets back the bindings it already has, so the bind itself is the only
              // thing that changes besides the rows.
              engine (f).bind (engine (f).getBindings());
          } },
        { "shorter blocks", [] (EngineFixture&) {}, 17 },
        { "magnet removed", [] (EngineFixture& f) { f.magnets()[1].exists = false; } },
    };

    // Counts calls over the whole table, four to an edit: round 9 in a failure message is the
    // second call after edits[2], "up-down knob".
    int round = 0;
    for (const auto& edit : edits)
    {
        for (auto* f : { &free, &full })
            edit.apply (*f);
        // The edit's call, then calls in which nothing changes and the magnets may come to rest.
        for (int call = 0; call < 4; ++call, ++round)
        {
            for (auto* f : { &free, &full })
                engine (*f).updatePosition (edit.n, edit.actionOn);
            expectSame (edit.name, round, edit.n);
            // An ASSERT inside expectSame leaves only that function, so the test has to stop
            // itself here; otherwise one mismatch would be reported again for each later edit.
            if (HasFatalFailure())
                return;
        }
    }
}

namespace
{
// An engine that follows tracks holding each magnet's record, as the display engine writes them at rest, so
// that a lone plain magnet takes the one-pass form.
class MagnetPlainFinding : public MagnetEngineTest
{
protected:
    // The track vectors are members with initializers, so they have their full size before this
    // body takes their addresses. The engine keeps the bare pointers, so the vectors must not be
    // resized afterwards.
    MagnetPlainFinding()
    {
        auto b = engine->getBindings();
        b.positionXTrack = tracksX.data();
        b.positionYTrack = tracksY.data();
        engine->bind (b);
    }

    // Fills each magnet's row with its record's present position, a track that stands still. It
    // has to run again before each block, since edits place and remove magnets.
    void writeTracks()
    {
        for (int m = 0; m < MagnetEngine::numMagnets; ++m)
        {
            const auto at = (std::ptrdiff_t) m * MagnetEngine::trackLength;
            std::fill_n (tracksX.begin() + at, MagnetEngine::trackLength, magnet (m).x.load());
            std::fill_n (tracksY.begin() + at, MagnetEngine::trackLength, magnet (m).y.load());
        }
    }

    std::vector<float> tracksX = std::vector<float> ((size_t) MagnetEngine::numMagnets * MagnetEngine::trackLength);
    std::vector<float> tracksY = std::vector<float> ((size_t) MagnetEngine::numMagnets * MagnetEngine::trackLength);
};
} // namespace

// Which magnets shape plainly is found once per set-up: every edit that makes a magnet plain or not
// between blocks, the same-form switch included, must shape the next block as a fresh set-up does.
TEST_F (MagnetPlainFinding, EditsBetweenBlocksShapeAsAFreshFindingDoes)
{
    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };
    auto raw = [this] (const char* id, float v) { return [this, id, v] { fixture.setRaw (id, v); }; };
    auto& flags = fixture.processor->flags;
    // As in the motion test, the edits add up, and most stages are switched on by one entry and
    // off by a later one, so that both the coming and the going are tested.
    const Edit edits[] = {
        { "nothing", [] {} },
        { "polarity", raw ("magPolarity0", 0.6f) },
        { "same form", [&flags] { flags.sameForm = true; } },
        // Found plain in the same form, then the form alone changes while the set-up stands.
        { "polarity in the same form", raw ("magPolarity0", 0.7f) },
        { "other form", [&flags] { flags.sameForm = false; } },
        { "polarity back", raw ("magPolarity0", -1.0f) },
        // What of the lone magnet's one-pass form the set-up decides: each stage that comes in or goes.
        { "noise before the magnets", raw ("noiseLayer", -0.5f) },
        { "noise after the magnets", raw ("noiseLayer", 0.5f) },
        { "noise off", raw ("noiseLayer", 0.0f) },
        { "straighten", raw ("straighten", 0.5f) },
        { "straighten off", raw ("straighten", 0.0f) },
        { "global phase", raw ("phaseGlobal", 0.3f) },
        { "global phase off", raw ("phaseGlobal", 0.0f) },
        { "anchored second magnet", [this] { place (1, 0.2f, 0.1f); magnet (1).anchored = true; } },
        { "anchor gone", [this] { magnet (1).exists = false; magnet (1).anchored = false; } },
        { "grouped", [this] { magnet (0).group = 0; } },
        { "ungrouped", [this] { magnet (0).group = -1; } },
        { "phase blend", raw ("magPhase0", 0.2f) },
        { "phase off", raw ("magPhase0", 0.0f) },
        { "resolution", raw ("magResolution0", 0.5f) },
        { "resolution off", raw ("magResolution0", 0.0f) },
        { "unfold", raw ("magUnfold0", 0.4f) },
        { "unfold off", raw ("magUnfold0", 0.0f) },
        { "bend", raw ("magBend0", 0.3f) },
        { "bend off", raw ("magBend0", 0.0f) },
        { "effect", [this] { magnet (0).fxType = 2; fixture.setRaw ("magFx0", 0.5f); } },
        { "effect off", raw ("magFx0", 0.0f) },
        { "awake shape", [this] { fixture.paramCache().getEntry ("magShape0")->activate(); } },
        { "open up-down", [this] { magnet (0).openDU = true; } },
        { "closed", [this] { magnet (0).openDU = false; } },
        { "second magnet", [this] { place (1, 0.7f, -0.3f); } },
        { "second magnet's phase", raw ("magPhase1", 0.3f) },
        { "same form with two", [&flags] { flags.sameForm = true; } },
        { "magnet zoom", raw ("magZoom", 0.4f) },
        { "zoom off", raw ("magZoom", 0.0f) },
        { "second magnet gone", [this] { magnet (1).exists = false; } },
        { "smallest size", raw ("magSize0", -1.0f) },
        { "other form again", [&flags] { flags.sameForm = false; } },
    };

    place (0, 0.4f, 0.5f);
    constexpr int blockSize = 64;
    // A sine of about 48 samples per cycle, so a block of 64 holds roughly one and a third. It
    // starts anew in each block, whatever the oscillator's phase.
    auto input = [] (int i) { return 0.8f * std::sin (0.13f * (float) i); };
    std::vector<float> warm (blockSize), fresh (blockSize);
    // Start of the next block within the cycle. Steps of 0.21 set successive blocks at different
    // places: 0.05, 0.26, 0.47 and so on. It is not wrapped here, so the sixth block starts at
    // 1.10.
    double phase = 0.05;
    auto renderBlock = [&] (const char* name, int round)
    {
        // Tracks and block values are brought up to date before either engine renders, so both see
        // the edit in the same state.
        writeTracks();
        fixture.paramCache().readAll();
        // The copy must be taken before the running engine renders: it then starts from the same
        // inner state, and the bind makes it find its set-up afresh. Copied later, it would be one
        // block ahead.
        auto copy = std::make_unique<MagnetEngine> (*engine);
        copy->bind (engine->getBindings());
        for (int i = 0; i < blockSize; ++i)
            warm[(size_t) i] = fresh[(size_t) i] = input (i);
        processFrom (phase, warm);
        // processFrom renders with the fixture's own engine, so the copy takes its place for one
        // block. The second swap puts the running engine back, since its set-up has to stand from
        // block to block for the test to mean anything.
        std::swap (engine, copy);
        processFrom (phase, fresh);
        std::swap (engine, copy);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (std::bit_cast<uint32_t> (warm[(size_t) i]), std::bit_cast<uint32_t> (fresh[(size_t) i]))
                << name << " block " << round << " sample " << i;
        phase += 0.21;
    };

    for (const auto& edit : edits)
    {
        // Entries woken by the previous edit are put to rest first. Two blocks then let the
        // running engine settle on a set-up, which the edit must overturn; blocks 0 and 1 in a
        // failure message come before the edit, 2 and 3 after it.
        fixture.paramCache().deactivateAll();
        for (int round = 0; round < 2; ++round)
            renderBlock (edit.name, round);
        edit.apply();
        for (int round = 2; round < 4; ++round)
            renderBlock (edit.name, round);
        // A failed ASSERT leaves only the renderBlock lambda, so the remaining blocks of this edit
        // still run before the test ends here.
        if (HasFatalFailure())
            return;
    }
}

} // namespace MagnetRepeatsTests
