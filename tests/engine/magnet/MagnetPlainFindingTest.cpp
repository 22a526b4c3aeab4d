/*
 * Guards a decision that the engine keeps between blocks: which magnets may take the plain
 * shaping. Each block is rendered twice from the same state, input and phase, once by the standing
 * engine and once by a newly bound copy, and the results must agree bit for bit. A list of edits
 * is applied one after another between blocks, so that a decision left over from before an edit
 * shows up as a difference.
 */
#include "engine/MagnetEngineFixture.h"
#include "engine/MagnetEngine.h"
#include "engine/SynthVoice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace MagnetPlainFindingTests
{

namespace
{
// An engine that follows tracks holding each magnet's record, as the display engine writes them at rest, so
// that the plain magnets take the plain kernel on the tracks.
class MagnetPlainFinding : public MagnetEngineTest
{
protected:
    MagnetPlainFinding()
    {
        // Starting from the bindings already in place keeps the others as the fixture set them.
        // The tracks are bound as raw pointers, so the two vectors must not be resized afterwards.
        auto b = engine->getBindings();
        b.positionXTrack = tracksX.data();
        b.positionYTrack = tracksY.data();
        engine->bind (b);
    }

    void writeTracks()
    {
        for (int m = 0; m < MagnetEngine::numMagnets; ++m)
        {
            // The tracks lie end to end, one run of trackLength entries for each magnet: magnet 2
            // starts at 2 * trackLength.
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
    // Returns the edit as a closure to run later. It keeps only the pointer to the id, which is
    // enough for string literals.
    auto raw = [this] (const char* id, float v) { return [this, id, v] { fixture.setRaw (id, v); }; };
    auto& flags = fixture.processor->flags;
    // The edits add up: each starts from what the ones before it left, so moving or removing a row
    // changes what later rows test. For example, the same form stays on from its first row until
    // "other form".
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
    // The index starts again at 0 in each block, so each block gets the same input and only the
    // phase and the settings vary.
    auto input = [] (int i) { return 0.8f * std::sin (0.13f * (float) i); };
    std::vector<float> warm (blockSize), fresh (blockSize);
    double phase = 0.05;
    auto renderBlock = [&] (const char* name, int round)
    {
        // Tracks and parameters are brought up to date before the copy is made, so both engines
        // work from the same values.
        writeTracks();
        fixture.paramCache().readAll();
        // Copied before either renders, so that whatever state the engine carries from block to
        // block is the same in both.
        auto copy = std::make_unique<MagnetEngine> (*engine);
        copy->bind (engine->getBindings());
        for (int i = 0; i < blockSize; ++i)
            warm[(size_t) i] = fresh[(size_t) i] = input (i);
        processFrom (phase, warm);
        // processFrom renders with the fixture's engine, so the copy takes its place for one call.
        // The second swap puts the standing engine back, to carry its set-up into the next block;
        // the copy is then dropped.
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
        // Puts the entries to rest before each edit, so that one woken by an earlier row, such as
        // "awake shape", does not stay awake into this one.
        fixture.paramCache().deactivateAll();
        // Two blocks before the edit let a set-up stand; of the two after it, the first must take
        // up the edit and the second must hold it.
        for (int round = 0; round < 2; ++round)
            renderBlock (edit.name, round);
        edit.apply();
        for (int round = 2; round < 4; ++round)
            renderBlock (edit.name, round);
        // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop here
        // itself.
        if (HasFatalFailure())
            return;
    }
}

} // namespace MagnetPlainFindingTests
