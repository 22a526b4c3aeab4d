/*
 * Tests how mouse gestures on a knob become modulation mappings while a source is armed. The
 * fixture's control forwards its events to the handler, which writes to a real router and reports
 * changes and new base values through two callbacks that the tests record. A click in the dial's
 * centre gives a default amount, a click on the arc spans to that point, and a drag writes the
 * dragged range. Two-way sources such as an LFO are centred on the range and so may move the base
 * value; one-way sources start from it. The last test covers the same idea for magnet positions in
 * two dimensions.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/KnobGeometry.h"
#include "controls/MiniKnob.h"
#include "controls/ModAssignFunctional.h"
#include "engine/MagnetData.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "support/MouseEvents.h"

namespace ModAssignFunctionalTests
{

using testsupport::leftButton;
using testsupport::MouseGesture;
using testsupport::rightButton;

namespace
{
// The tests pass these as raw source indices. The full-slot test relies on lfo1 being 2, as it
// fills the slot with sources from 3 upwards.
constexpr int lfo1 = 2, env1 = 0, macro = 12, stepSeq1 = 20, action1 = 32, lfo3 = 6;
constexpr int slot = 40;

struct Report { int slot, source; bool created; };

// A 40 x 54 control with a 14-pixel strip: dial centre (20, 23), radius 14.
class Assign : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.setSize (40, 54);
        // The handler gets a plain pointer; the router is declared ahead of it in the fixture and
        // so outlives it.
        assign.router = router.get();
        assign.targetSlot = slot;
        assign.onMappingChanged = [this] (int s, int src, bool created) { reports.push_back ({ s, src, created }); };
        assign.onSetNormalised = [this] (float v) { centres.push_back (v); };
    }

    // Must agree with the control's size and with the 20, 14 and 54 passed to handleMouseDown, or
    // the points aimed at the arc or the centre land in another zone.
    KnobGeometry dial() const { return KnobGeometry::forBounds (40.0f, 54.0f, 14.0f); }
    juce::Point<float> centre() const { return dial().centre(); }
    juce::Point<float> onArc (float p) const { return dial().pointAt (KnobGeometry::angleFor (p), dial().radius); }

    // Forwards the control's mouse events to the handler, as a knob does, for a knob at n.
    struct Control : public juce::Component
    {
        explicit Control (Assign& a) : owner (&a) {}
        void mouseDown (const juce::MouseEvent& e) override { taken = owner->assign.handleMouseDown (e, owner->n, 20.0f, &owner->visual, 14, 54.0f); }
        void mouseDrag (const juce::MouseEvent& e) override { owner->assign.handleMouseDrag (e, owner->n, &owner->visual); }
        void mouseUp (const juce::MouseEvent& e) override { owner->assign.handleMouseUp (e, owner->n, &owner->visual); }
        Assign* owner;
        bool taken = false;
    };

    void arm (int source) { router->enterAssignMode (source); }

    // Skips inactive entries, as removing a mapping can leave a gap before the ones still in use.
    // The result is a copy, so it must be fetched again after each gesture.
    std::vector<ModulationMapping> active() const
    {
        std::vector<ModulationMapping> out;
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto m = router->getMappings (slot)->get (i); m.active)
                out.push_back (m);
        return out;
    }

    std::unique_ptr<ModulationRouter> router = std::make_unique<ModulationRouter>();
    ModAssignFunctional assign;
    ModAssignVisual visual;
    Control control { *this };
    float n = 0.0f;
    std::vector<Report> reports;
    std::vector<float> centres;
};
} // namespace

TEST_F (Assign, ClickInTheCentreAddsTheSourceKindsDefaultAmount)
{
    struct Case { int source; float n; bool popup; float amount; };
    // An LFO swings both ways, so its amount is the distance to the nearer end: 0.3 at 0.3. At 0
    // or 1 that would be nothing, and 0.5 is used instead. An envelope runs from the value to the
    // top, 1 - 0.3 = 0.7, or with the right button down to the bottom, -0.3. Where that leaves no
    // room, at 1.0 going up or 0.0 going down, it takes the full 1.0 or -1.0. The step sequencer
    // keeps its 0.7 and merely changes sign.
    const Case cases[] = {
        { lfo1, 0.3f, false, 0.3f },  { lfo1, 0.3f, true, -0.3f },   { lfo1, 0.0f, false, 0.5f },
        { lfo1, 1.0f, true, -0.5f },  { env1, 0.3f, false, 0.7f },   { env1, 1.0f, false, 1.0f },
        { env1, 0.3f, true, -0.3f },  { env1, 0.0f, true, -1.0f },   { action1, 0.25f, false, 0.75f },
        { stepSeq1, 0.3f, false, 0.7f }, { stepSeq1, 0.3f, true, -0.7f }, { macro, 0.3f, false, 0.7f },
    };

    for (const auto& c : cases)
    {
        // A mapping left from the previous case would be toggled off if the source were the same,
        // as with the first two rows, and the click would add none.
        router->clearMappingsForParam (slot);
        reports.clear();
        arm (c.source);
        n = c.n;
        testsupport::click (control, centre(), c.popup ? rightButton : leftButton);

        const auto mappings = active();
        ASSERT_EQ (mappings.size(), 1u) << c.source << " at " << c.n;
        EXPECT_EQ (mappings[0].source, c.source);
        EXPECT_FLOAT_EQ (mappings[0].amount, c.amount) << c.source << " at " << c.n << (c.popup ? " pop-up" : "");
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].slot, slot);
        EXPECT_EQ (reports[0].source, c.source);
        EXPECT_TRUE (reports[0].created);
    }
    // A click in the centre never moves the base value, whichever the source.
    EXPECT_TRUE (centres.empty());
}

TEST_F (Assign, ClickOnTheArcSpansFromTheValueToThePoint)
{
    arm (lfo1);
    n = 0.2f;
    testsupport::click (control, onArc (0.8f));
    ASSERT_EQ (active().size(), 1u);
    // The span from 0.2 to 0.8 is 0.6. The LFO takes half of it, 0.3, to each side of the middle,
    // so the base value has to move to 0.5.
    EXPECT_NEAR (active()[0].amount, 0.3f, 1.0e-4f);
    ASSERT_EQ (centres.size(), 1u);
    EXPECT_NEAR (centres[0], 0.5f, 1.0e-4f);

    // A one-way source keeps the base value and runs to the point.
    router->clearMappingsForParam (slot);
    centres.clear();
    arm (env1);
    testsupport::click (control, onArc (0.8f));
    ASSERT_EQ (active().size(), 1u);
    EXPECT_NEAR (active()[0].amount, 0.6f, 1.0e-4f);
    EXPECT_TRUE (centres.empty());

    // On the value itself there is nothing to span.
    router->clearMappingsForParam (slot);
    reports.clear();
    for (int source : { lfo1, env1 })
    {
        arm (source);
        // A click on the arc at the current value gives a span of zero; it must write no mapping
        // and must not fall back to the default amount of a centre click.
        testsupport::click (control, onArc (0.2f));
    }
    EXPECT_TRUE (active().empty());
    EXPECT_TRUE (reports.empty());
}

TEST_F (Assign, DragsWriteTheDraggedRange)
{
    // Envelope: from the press upwards, the base stays at the press.
    arm (env1);
    n = 0.2f;
    {
        MouseGesture g (control, centre());
        g.dragTo (centre().translated (0.0f, -100.0f));
        EXPECT_TRUE (visual.active);
        // A full range takes 200 pixels: 100 upwards add 0.5 to the 0.2 at the press.
        EXPECT_NEAR (visual.endNorm, 0.7f, 1.0e-4f);
        g.release();
    }
    ASSERT_EQ (active().size(), 1u);
    EXPECT_NEAR (active()[0].amount, 0.5f, 1.0e-4f);
    // Unlike a click on the arc, an envelope drag does report a base value, though it equals the
    // one at the press.
    EXPECT_EQ (centres, std::vector<float> { 0.2f });
    EXPECT_FALSE (visual.active);

    // LFO: up 100 pixels, then back down one event per pixel; only the downward stroke counts.
    router->clearMappingsForParam (slot);
    centres.clear();
    arm (lfo1);
    {
        MouseGesture g (control, centre());
        g.dragVerticallyTo (-100.0f).dragVerticallyTo (-60.0f);
        g.release();
    }
    ASSERT_EQ (active().size(), 1u);
    // The upward stroke ends at 0.7. The first event downwards restarts the range there, so 39 of
    // the 40 pixels count: 39 x 0.005 = 0.195, ending at 0.505. Half of that is 0.0975, negative
    // for a downward stroke, and the middle is 0.6025.
    EXPECT_NEAR (active()[0].amount, -0.0975f, 1.0e-4f);
    ASSERT_EQ (centres.size(), 1u);
    EXPECT_NEAR (centres[0], 0.6025f, 1.0e-4f);

    // Macro: half the span, centred on the range.
    router->clearMappingsForParam (slot);
    centres.clear();
    arm (macro);
    {
        MouseGesture g (control, centre());
        g.dragTo (centre().translated (0.0f, 40.0f));
        g.release();
    }
    ASSERT_EQ (active().size(), 1u);
    // 40 pixels down take 0.2 to 0.0. Half the span is 0.1 around a middle of 0.1, and the amount
    // stays positive although the drag went down, unlike the LFO's.
    EXPECT_NEAR (active()[0].amount, 0.1f, 1.0e-4f);
    EXPECT_NEAR (centres.at (0), 0.1f, 1.0e-4f);
}

TEST_F (Assign, TheArmedSourcesMappingTogglesOffOrIsReplaced)
{
    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.25f));
    ASSERT_TRUE (router->addMapping (lfo3, slot, 0.1f));
    // Armed once for the whole test: a finished gesture leaves the source armed for the next one.
    arm (lfo1);
    n = 0.5f;

    testsupport::click (control, centre());
    // Only the armed source's mapping goes; lfo3 on the same slot must stay. The removal is
    // reported too, with created false.
    ASSERT_EQ (active().size(), 1u);
    EXPECT_EQ (active()[0].source, lfo3);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].slot, slot);
    EXPECT_EQ (reports[0].source, lfo1);
    EXPECT_FALSE (reports[0].created);

    // Dragging on an existing mapping removes it at the first pixel and writes the new range.
    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.25f));
    {
        MouseGesture g (control, centre());
        g.dragTo (centre().translated (0.0f, -1.0f));
        // One mapping, lfo3's, is left in the middle of the gesture: the old range is dropped
        // before the new one is written on release.
        EXPECT_EQ (active().size(), 1u);
        g.dragTo (centre().translated (0.0f, -40.0f));
        g.release();
    }
    ASSERT_EQ (active().size(), 2u);
    for (const auto& m : active())
        EXPECT_NEAR (m.amount, 0.1f, 1.0e-4f) << m.source;   // lfo3 untouched; lfo1 half of the 0.2 dragged

    // A one-pixel wobble is a click: the old mapping is gone and a fresh default replaces it.
    router->clearMappingsForParam (slot);
    ASSERT_TRUE (router->addMapping (lfo1, slot, -0.4f));
    {
        MouseGesture g (control, centre());
        g.dragTo (centre().translated (0.0f, -1.0f));
        g.release();
    }
    ASSERT_EQ (active().size(), 1u);
    // The default for an LFO at 0.5, not the old -0.4: the single pixel was enough to remove the
    // mapping but too short to count as a range.
    EXPECT_FLOAT_EQ (active()[0].amount, 0.5f);
}

TEST_F (Assign, AFullSlotWritesAndReportsNothing)
{
    for (int s = 0; s < ModulationRouter::mappingsPerTarget; ++s)
        ASSERT_TRUE (router->addMapping (s + 3, slot, 0.1f));
    arm (lfo1);
    n = 0.2f;

    testsupport::click (control, centre());
    testsupport::click (control, onArc (0.9f));
    {
        MouseGesture g (control, centre());
        g.dragTo (centre().translated (0.0f, -50.0f));
        g.release();
    }

    EXPECT_EQ (active().size(), 8u);
    for (const auto& m : active())
        EXPECT_NE (m.source, lfo1);
    EXPECT_TRUE (reports.empty());
    // The base value must not move either: a knob that jumped to the middle of a range that was
    // never stored would have changed for nothing.
    EXPECT_TRUE (centres.empty());
}

TEST_F (Assign, NothingArmedNoRouterOrNoSlotDeclines)
{
    // Calls the handlers directly, as the false they return tells the knob that the event is its
    // own to handle.
    const auto e = testsupport::mouseEvent (control, centre(), centre());
    EXPECT_FALSE (assign.handleMouseDown (e, 0.5f, 20.0f, &visual, 14, 54.0f));
    EXPECT_FALSE (assign.handleMouseDrag (e, 0.5f, &visual));
    EXPECT_FALSE (assign.handleMouseUp (e, 0.5f, &visual));

    arm (lfo1);
    assign.targetSlot = -1;
    EXPECT_FALSE (assign.handleMouseDown (e, 0.5f, 20.0f, &visual, 14, 54.0f));
    assign.targetSlot = slot;
    assign.router = nullptr;
    EXPECT_FALSE (assign.handleMouseDown (e, 0.5f, 20.0f, &visual, 14, 54.0f));
    EXPECT_TRUE (active().empty());
}

TEST_F (Assign, SweepPositionUnderThePointer)
{
    const auto c = centre();
    struct Case { juce::Point<float> at; float p; };
    // Direction alone decides the position, so points 10 pixels out serve as well as points on the
    // arc. Straight left is a quarter pi into a sweep of 1.5 pi, hence 1/6. Points in the gap at
    // the bottom go to the nearer end: one pixel left of centre gives 0, one pixel right gives 1.
    for (const auto& k : { Case { c.translated (0, -10), 0.5f }, Case { c.translated (-10, 0), 1.0f / 6.0f },
                           Case { c.translated (10, 0), 5.0f / 6.0f }, Case { c.translated (-1, 10), 0.0f },
                           Case { c.translated (1, 10), 1.0f }, Case { onArc (0.05f), 0.05f } })
        EXPECT_NEAR (ModAssignFunctional::mouseToArcNorm (testsupport::mouseEvent (control, k.at, k.at), c.x, c.y), k.p,
                     1.0e-4f)
            << k.at.toString();
}

TEST_F (Assign, DiagnosticsGoToTheirChannelsOnlyWhileSwitchedOn)
{
    TempHome home;
    home.folder.getChildFile ("Desktop").createDirectory();
    // Drops any logger an earlier test left behind, so that getInstance makes a new one once the
    // temporary home is in place.
    DebugLog::shutdown();
    auto& logger = DebugLog::getInstance();
    const auto logged = [&logger]
    {
        // Runs the logger's timer step by hand so that the file can be read at once, without
        // waiting for a real tick.
        logger.timerCallback();
        return logger.getLogFile().loadFileAsString();
    };

    arm (lfo1);
    n = 0.3f;
    testsupport::click (control, centre());
    EXPECT_FALSE (logged().contains ("ASSIGN_HIT"));

    logger.enableChannel ("statedbg", true);
    logger.enableChannel ("modassign", true);
    // The first click already mapped lfo1 here. Without this, the second click would remove that
    // mapping and the line with amount=0.300 would not be logged.
    router->clearMappingsForParam (slot);
    testsupport::click (control, centre());
    const auto text = logged();
    EXPECT_TRUE (text.contains ("[statedbg] ASSIGN_HIT paramId=40 src=2")) << text;
    EXPECT_TRUE (text.contains ("[modassign] mouseDown paramId=40 ")) << text;
    EXPECT_TRUE (text.contains (" zone=CENTER ")) << text;
    EXPECT_TRUE (text.contains ("[modassign]   LFO CLICK (center): amount=0.300")) << text;
    // Closes the logger while the temporary home still exists and keeps the enabled channels from
    // reaching later tests.
    DebugLog::shutdown();
}

TEST (AssignMagnetPosition, ReusesTheSourcesSlotAndCentresTwoWaySources)
{
    MagPosModData data;
    // Slot 2 already belongs to lfo1 while slot 0 is free, which shows that a source's own slot is
    // chosen before the first free one.
    data.slots[2].active = true;
    data.slots[2].source = lfo1;

    const auto base = ModAssignFunctional::assignMagnetPosition (lfo1, data, 0.2f, 0.2f, 0.6f, 0.4f);
    // The LFO's base is the midpoint of the drag, ((0.2 + 0.6) / 2, (0.2 + 0.4) / 2) = (0.4, 0.3).
    // It is stored as the start, while the end stays where the drag ended.
    EXPECT_NEAR (base.x, 0.4f, 1.0e-6f);
    EXPECT_NEAR (base.y, 0.3f, 1.0e-6f);
    EXPECT_FALSE (data.slots[0].active.load());
    EXPECT_FLOAT_EQ (data.slots[2].startX.load(), 0.4f);
    EXPECT_FLOAT_EQ (data.slots[2].startY.load(), 0.3f);
    EXPECT_FLOAT_EQ (data.slots[2].endX.load(), 0.6f);
    EXPECT_FLOAT_EQ (data.slots[2].endY.load(), 0.4f);

    // A one-way source starts where the drag started, in the first free slot.
    const auto envBase = ModAssignFunctional::assignMagnetPosition (env1, data, 0.1f, 0.9f, 0.5f, 0.5f);
    EXPECT_EQ (envBase, juce::Point<float> (0.1f, 0.9f));
    EXPECT_TRUE (data.slots[0].active.load());
    EXPECT_EQ (data.slots[0].source.load(), env1);
    EXPECT_FLOAT_EQ (data.slots[0].endY.load(), 0.5f);

    // All four taken by other sources: nothing is written.
    data.slots[1].active = true;
    data.slots[1].source = 7;
    data.slots[3].active = true;
    data.slots[3].source = 8;
    const auto refused = ModAssignFunctional::assignMagnetPosition (macro, data, 0.3f, 0.3f, 0.9f, 0.9f);
    // On refusal the drag's starting point comes back unchanged, so the caller has a valid
    // position to keep.
    EXPECT_EQ (refused, juce::Point<float> (0.3f, 0.3f));
    for (const auto& s : data.slots)
        EXPECT_NE (s.source.load(), macro);
}

} // namespace ModAssignFunctionalTests
