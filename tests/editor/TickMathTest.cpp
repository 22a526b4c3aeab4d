/*
 * Checks the arithmetic behind an editor tick as plain function calls, without building an editor.
 * The LiveRefresh, ModuleDisplays and ParamCache tests compare inputs with results worked out by
 * hand. The magnet macro has memory, so MacroRig keeps an Input, a State and a slot Table, hands
 * them to MagnetMacroStep::run and feeds the written values back as the next tick's input. The
 * order of ticks therefore matters: one captures a magnet's base, and later ones move it from
 * there.
 */
#include <gtest/gtest.h>
#include "editor/LiveRefresh.h"
#include "editor/MagnetMacroStep.h"
#include "editor/ModuleDisplays.h"
#include "processor/ParamCache.h"

namespace TickMathTests
{

// The editor tick's arithmetic without an editor: live values, stepper rows, the
// looper spans and history ring, and one magnet macro tick after another.

TEST (LiveRefresh, KnobLiveValueAddsEachSourcesSwingTimesItsAmount)
{
    struct Case
    {
        const char* what;
        float knob;
        int source;
        float position;
        float amount;
        bool wraps;
        float expected;
    };
    // An LFO position counts as it stands, so 0.8 x 0.5 adds 0.4 to 0.3. The external sources
    // swing both ways around 0.5: position 0.25 gives -0.5 and takes 0.6 to 0.1, and position 0
    // gives -1, which the clamp stops at 0.
    const Case cases[] = {
        { "LFO at 0.8, amount 0.5", 0.3f, 2, 0.8f, 0.5f, false, 0.7f },
        { "clamped at the top", 0.9f, 2, 0.8f, 0.5f, false, 1.0f },
        { "a wrapping face is not clamped", 0.9f, 2, 0.8f, 0.5f, true, 1.3f },
        { "external source 2 swings around its centre", 0.6f, 40, 0.25f, 1.0f, false, 0.1f },
        { "Source1 at its centre adds nothing", 0.6f, 13, 0.5f, 1.0f, false, 0.6f },
        { "clamped at the bottom", 0.1f, 42, 0.0f, 1.0f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        const float total = LiveRefresh::sourceSwing (c.source, c.position) * c.amount;
        EXPECT_NEAR (LiveRefresh::knobLiveValue (c.knob, total, c.wraps), c.expected, 1e-5f) << c.what;
    }
}

TEST (LiveRefresh, StepperRowsShowTheFirstFourMappingsReach)
{
    const auto blue = juce::Colours::blue;
    const LiveRefresh::StepperMapping quarter { 0.25f, 0.0f, blue };

    // 4 on 1..8 sits at 3/7. A reach of 0.25 to each side gives 0.179 and 0.679, which are 2.25
    // and 5.75 on the stepper's scale and round to 2 and 6.
    auto one = LiveRefresh::stepperLive (4, 1, 8, &quarter, 1);
    EXPECT_TRUE (one.rows[0].active);
    EXPECT_EQ (one.rows[0].lo, 2);
    EXPECT_EQ (one.rows[0].hi, 6);
    EXPECT_EQ (one.rows[0].colour, blue);
    EXPECT_FALSE (one.rows[1].active);
    EXPECT_EQ (one.liveValue, 4) << "a source at 0 leaves the value";

    const std::array<LiveRefresh::StepperMapping, 5> five { quarter, quarter, quarter, quarter, quarter };
    auto many = LiveRefresh::stepperLive (4, 1, 8, five.data(), 5);
    for (const auto& row : many.rows)
        EXPECT_TRUE (row.active);

    // No mappings gives the noLiveValue marker and not 4, which keeps an unmapped button apart
    // from one whose source happens to rest at 0.
    auto none = LiveRefresh::stepperLive (4, 1, 8, nullptr, 0);
    EXPECT_EQ (none.liveValue, DisplayButton::noLiveValue);
    EXPECT_FALSE (none.rows[0].active);

    // The modulated value: 4 on 1..8 is 3/7; +0.5 x 1 moves it by 3.5 steps.
    const LiveRefresh::StepperMapping pushing { 1.0f, 0.5f, blue };
    // 4 + 3.5 is 7.5, and the half step rounds up to 8.
    EXPECT_EQ (LiveRefresh::stepperLive (4, 1, 8, &pushing, 1).liveValue, 8);
    // 3/7 - 1 falls below 0, so the value stops at the lowest step.
    const LiveRefresh::StepperMapping pulling { -1.0f, 1.0f, blue };
    EXPECT_EQ (LiveRefresh::stepperLive (4, 1, 8, &pulling, 1).liveValue, 1);
}

TEST (LiveRefresh, DelayTimeIndexRoundsHalvesAwayAndStaysInTheTable)
{
    // 8.5 must give 9, where rounding halves to even would give 8. 25 and -3 lie outside the table
    // and stop at its ends, 18 and 0.
    const std::pair<float, int> cases[] = { { 8.4f, 8 }, { 8.5f, 9 }, { 25.0f, 18 }, { -3.0f, 0 }, { 0.49f, 0 } };
    for (const auto& [raw, index] : cases)
        EXPECT_EQ (LiveRefresh::delayTimeIndex (raw), index) << raw;
}

TEST (LiveRefresh, ReachAndArcSearchFollowTheFaceOrder)
{
    // 0.6 + 0.5 would be 1.1 and stops at 1; further down, 0.2 - 0.5 would be -0.3 and stops at 0.
    // The other end of each reach is not clamped.
    const auto r = LiveRefresh::reach (0.6f, 0.5f);
    EXPECT_FLOAT_EQ (r.hi, 1.0f);
    EXPECT_NEAR (r.lo, 0.1f, 1e-6f);
    const auto low = LiveRefresh::reach (0.2f, 0.5f);
    EXPECT_NEAR (low.hi, 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ (low.lo, 0.0f);

    std::array<MiniKnob::ModArc, MiniKnob::numModArcs> arcs {};
    const auto red = juce::Colours::red;
    // With no active arc the answer is -1, so a caller has to test it before using it as an index.
    EXPECT_EQ (LiveRefresh::arcOfColour (arcs, red), -1);
    arcs[0] = { true, 0.0f, -1.0f, red };
    arcs[3] = { true, 0.0f, -1.0f, red };
    // Both arcs match and the higher index wins; a search upwards from 0 that stopped at the first
    // match would fail here.
    EXPECT_EQ (LiveRefresh::arcOfColour (arcs, red), 3) << "the inner rings come first";
    arcs[2] = { false, 0.0f, -1.0f, red };
    EXPECT_EQ (LiveRefresh::arcOfColour (arcs, red), 3) << "an inactive arc does not count";
}

TEST (ModuleDisplays, LooperSpansCoverSixteenBeats)
{
    struct Case
    {
        float bpm;
        double rate;
        int frames, samples;
    };
    // Sixteen beats last 960 / BPM seconds: 8 s at 120 BPM, so 8 x 30 = 240 frames and 8 x 44100 =
    // 352800 samples. At 30 BPM the 32 s would need 1411200 samples; that count stops at 384000
    // while the frames still reach 960. At 3000 BPM, 0.32 s is 9.6 frames, cut to 9. The last row
    // is shorter than one frame, and both spans stay at 2.
    const Case cases[] = {
        { 120.0f, 44100.0, 240, 352800 },
        { 30.0f, 44100.0, 960, 384000 },
        { 10.0f, 44100.0, 240, 352800 },          // too slow: 120
        { 120.0f, 0.0, 240, 384000 },             // no rate: 48 kHz
        { 3000.0f, 44100.0, 9, 14112 },
        { 1.0e9f, 44100.0, 2, 2 },
    };
    for (const auto& c : cases)
    {
        const auto spans = ModuleDisplays::looperSpans (c.bpm, c.rate, 30);
        EXPECT_EQ (spans.frames, c.frames) << c.bpm << " BPM";
        EXPECT_EQ (spans.samples, c.samples) << c.bpm << " BPM";
    }
}

TEST (ModuleDisplays, HistoryRingWrapsAndItsCountStops)
{
    ModuleDisplays::Ring ring;
    // 76 frames more than the ring holds: the count stays at 1024, while the write index wraps to
    // 1100 - 1024 = 76.
    for (int i = 0; i < 1100; ++i)
        ring = ModuleDisplays::afterOneFrame (ring);
    EXPECT_EQ (ring.count, 1024);
    EXPECT_EQ (ring.writeIndex, 76);
    EXPECT_EQ (ModuleDisplays::playheadOf (0.5f), 5000);
    // The playhead is cut and not rounded: 9999.9 gives 9999, where rounding would give 10000.
    EXPECT_EQ (ModuleDisplays::playheadOf (0.99999f), 9999);
}

TEST (ParamCacheNames, SlotsNameTheirParametersAsTheGrabsDo)
{
    EXPECT_STREQ (ParamCache::idForSlot (272), "magSize1");
    EXPECT_STREQ (ParamCache::idForSlot (256), "magForce0");
    EXPECT_STREQ (ParamCache::idForSlot (59), "macro1");
    EXPECT_EQ (ParamCache::idForSlot (400), nullptr);
    EXPECT_EQ (ParamCache::idForSlot (-1), nullptr);
}

//==============================================================================
namespace
{
using MagnetMacroStep::findSlot;
using MagnetMacroStep::Input;
using MagnetMacroStep::numMagnets;
using MagnetMacroStep::Outcome;
using MagnetMacroStep::State;
using MagnetMacroStep::Table;
using StepResult = MagnetMacroStep::Result;

// One macro over a set of magnets, ticked as the editor would tick it: the written
// values become the magnets' values for the next tick.
struct MacroRig
{
    // Starts awake, so a test's first tick can capture at once instead of waiting for a move big
    // enough to wake the macro.
    MacroRig()
    {
        state.dormant = false;
    }

    // Host value and played value start equal; a test that needs them apart changes one
    // afterwards. The slot table is not touched, so a magnet made again at an old index relies on
    // run having dropped its slot.
    void magnet (int m, float value, bool reversed = false)
    {
        auto& mag = in.magnets[(size_t) m];
        mag.exists = true;
        mag.hasParameter = true;
        mag.value = value;
        mag.hasPlayed = true;
        mag.played = value;
        mag.reversed = reversed;
    }

    // Only values with a write flag are copied back, so a held magnet keeps its number. State and
    // table carry over, so repeating a tick with the same v is not without effect: still ticks are
    // counted towards settling.
    StepResult tick (float v)
    {
        in.v = v;
        const auto r = MagnetMacroStep::run (in, state, table);
        for (int m = 0; m < numMagnets; ++m)
            if (r.write[(size_t) m])
                in.magnets[(size_t) m].value = in.magnets[(size_t) m].played = r.value[(size_t) m];
        return r;
    }

    float value (int m) const { return in.magnets[(size_t) m].value; }
    // Looks at the whole table, so a second slot taken for the same magnet would raise the count.
    int activeSlots() const
    {
        int n = 0;
        for (const auto& s : table)
            n += s.active ? 1 : 0;
        return n;
    }

    Input in;
    State state;
    Table table;
};
} // namespace

TEST (MagnetMacroStep, MovesFromTheCapturedBaseOverTheRemainingRange)
{
    MacroRig rig;
    rig.magnet (0, 0.4f);
    rig.magnet (1, 0.4f, true);

    // 0.02 is already outside the dead zone, so this tick captures: the magnet's value becomes the
    // base and the macro's position the reference.
    rig.tick (0.02f);
    const int k = findSlot (rig.table, 0);
    ASSERT_GE (k, 0);
    EXPECT_TRUE (rig.table[(size_t) k].started);
    EXPECT_FLOAT_EQ (rig.table[(size_t) k].base, 0.4f);
    EXPECT_FLOAT_EQ (rig.table[(size_t) k].reference, 0.02f);

    // The macro has covered 0.48 of the 0.98 above its reference, so the magnet covers the same
    // share, about 0.49, of the 0.6 above its base and lands near 0.694.
    rig.tick (0.5f);
    EXPECT_NEAR (rig.value (0), 0.4f + (0.48f / 0.98f) * 0.6f, 1e-5f);
    rig.tick (1.0f);
    EXPECT_FLOAT_EQ (rig.value (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.value (1), 0.0f) << "a reversed magnet goes the other way";
    // Back at the reference both magnets return to 0.4, because each tick works from the captured
    // base and not from the last written value.
    rig.tick (0.02f);
    EXPECT_NEAR (rig.value (0), 0.4f, 1e-6f);
    EXPECT_NEAR (rig.value (1), 0.4f, 1e-6f);
}

TEST (MagnetMacroStep, SettlesAfterThirtyStillTicksAndWakesOnlyOnARealMove)
{
    MacroRig rig;
    rig.magnet (0, 0.4f);
    rig.tick (0.3f);
    ASSERT_EQ (rig.activeSlots(), 1);

    // The capturing tick does not count as still, so 29 more ticks run and the thirtieth settles.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ (rig.tick (0.3f).outcome, Outcome::ran) << i;
    EXPECT_EQ (rig.tick (0.3f).outcome, Outcome::settledNow);
    EXPECT_TRUE (rig.state.settled);
    EXPECT_TRUE (rig.state.dormant);
    EXPECT_EQ (rig.activeSlots(), 0);

    const float settledAt = rig.value (0);
    EXPECT_FALSE (rig.tick (0.305f).woke);
    EXPECT_EQ (rig.activeSlots(), 0);

    // About 0.02 away from the previous tick is enough to wake, where 0.005 was not. The base
    // comes from the value the magnet settled at, so it carries on from where it rested.
    const auto woke = rig.tick (0.325f);
    EXPECT_TRUE (woke.woke);
    EXPECT_EQ (woke.outcome, Outcome::ran);
    const int k = findSlot (rig.table, 0);
    ASSERT_GE (k, 0) << "captured in the waking tick";
    EXPECT_TRUE (rig.table[(size_t) k].started);
    EXPECT_FLOAT_EQ (rig.table[(size_t) k].base, settledAt);
}

TEST (MagnetMacroStep, ADormantMacroDriftingSlowlyNeverWakes)
{
    MacroRig rig;
    rig.state.dormant = true;
    rig.magnet (0, 0.4f);
    float v = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        // The macro creeps from 0 to about 1. The wake check has to compare with the previous
        // tick; measured from where the macro fell asleep, the small steps would add up and wake
        // it.
        v += 0.005f;
        const auto r = rig.tick (v);
        ASSERT_FALSE (r.woke) << i;
        ASSERT_EQ (r.outcome, Outcome::asleep);
    }
    EXPECT_FLOAT_EQ (rig.value (0), 0.4f);
}

TEST (MagnetMacroStep, MacroMacroPullsEveryWriteToTheMeanOfThePlayedValues)
{
    // The host's values, and those the blocks play; the audio thread may have moved the latter.
    const struct { std::array<float, 3> host, played; float mean; } cases[] = {
        { { 0.2f, 0.4f, 0.9f }, { 0.2f, 0.4f, 0.9f }, 0.5f },
        { { 0.2f, 0.4f, 0.9f }, { 0.1f, 0.3f, 0.5f }, 0.3f },
    };
    for (const auto& c : cases)
    {
        MacroRig rig;
        rig.in.macroMacro = 1.0f;
        for (int m = 0; m < 3; ++m)
        {
            rig.magnet (m, c.host[(size_t) m]);
            // Set after magnet(), which makes both values equal. In the second row the host mean
            // is 0.5 and the played mean 0.3, so using the wrong set shows.
            rig.in.magnets[(size_t) m].played = c.played[(size_t) m];
        }
        const auto r = rig.tick (0.5f);
        for (int m = 0; m < 3; ++m)
        {
            EXPECT_TRUE (r.write[(size_t) m]) << m;
            EXPECT_NEAR (r.value[(size_t) m], c.mean, 1e-6f) << m;
        }
    }
}

TEST (MagnetMacroStep, HeldDraggedAndDeletedMagnetsAreNotWritten)
{
    MacroRig rig;
    for (int m = 0; m < 4; ++m)
        rig.magnet (m, 0.4f);
    rig.in.heldMagnet = 1;
    rig.in.magnets[2].userDragging = true;
    rig.tick (0.5f);
    // The first tick captured at 0.5; the move to 0.8 gives the free magnets something to follow.
    const auto r = rig.tick (0.8f);
    EXPECT_TRUE (r.write[0]);
    EXPECT_FALSE (r.write[1]) << "held by the mouse";
    EXPECT_FALSE (r.write[2]) << "the user drags its knob";
    EXPECT_TRUE (r.write[3]);

    // After the drag the magnet is captured again from its own value.
    rig.in.magnets[2].userDragging = false;
    // The played value is still 0.4, so a base of 0.1 shows that the capture reads the host's
    // value.
    rig.in.magnets[2].value = 0.1f;
    rig.tick (0.8f);
    const int k = findSlot (rig.table, 2);
    ASSERT_GE (k, 0);
    EXPECT_FLOAT_EQ (rig.table[(size_t) k].base, 0.1f);

    // A magnet that goes loses its slot; one made later at that index starts afresh.
    rig.in.magnets[3].exists = false;
    rig.tick (0.9f);
    EXPECT_LT (findSlot (rig.table, 3), 0);
    // 0.7 differs from the earlier base of 0.4, so a slot left over from the old magnet would be
    // noticed.
    rig.magnet (3, 0.7f);
    rig.tick (0.95f);
    const int fresh = findSlot (rig.table, 3);
    ASSERT_GE (fresh, 0);
    EXPECT_FLOAT_EQ (rig.table[(size_t) fresh].base, 0.7f);
}

TEST (MagnetMacroStep, LettingGoOfTheKnobReleasesEverySlot)
{
    MacroRig rig;
    rig.magnet (0, 0.4f);
    rig.magnet (1, 0.6f);
    rig.in.dragging = true;
    rig.tick (0.5f);
    EXPECT_EQ (rig.activeSlots(), 2);
    rig.in.dragging = false;
    // Release and move fall in one tick, so the count stays at 2. The reference gives the release
    // away: it is now 0.6 and no longer the 0.5 of the first capture.
    rig.tick (0.6f);
    EXPECT_EQ (rig.activeSlots(), 2) << "released, then captured anew by the same move";
    EXPECT_FLOAT_EQ (rig.table[(size_t) findSlot (rig.table, 0)].reference, 0.6f);

    // Back to the dead zone: no restore of the base, the capture simply ends.
    const float before = rig.value (0);
    // The slot stays in the table with started off, so findSlot still gives an index for magnet 0.
    const auto r = rig.tick (0.0f);
    EXPECT_FALSE (r.write[0]);
    EXPECT_FLOAT_EQ (rig.value (0), before);
    EXPECT_FALSE (rig.table[(size_t) findSlot (rig.table, 0)].started);
}

} // namespace TickMathTests
