/*
 * Drives a knob with synthetic mouse events and checks its value, its callbacks, its modulation
 * rings and its pop-ups. The fixture binds the knob to a router slot and writes the callbacks into
 * one log, so a test can check their order as well as their number. What a press does depends on
 * where it lands (dial or strip), on the button, on whether the slot has mappings, on whether a
 * source is armed in the router and on info mode. Tests that check a later action by itself clear
 * the log first.
 */
#include "ColourPopupTestFixture.h"
#include "controls/KnobController.h"
#include "processor/ModulationRouter.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace KnobControllerTests
{

using testsupport::MouseGesture;
using testsupport::rightButton;

namespace
{
constexpr int slot = 12;
constexpr int lfo1 = 2, env1 = 0, stepSeq1 = 20, macro = 12;

// A 40 x 54 knob in a window-sized parent, bound to a router slot, counting its callbacks.
class Knob : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the pop-up tests read what it caught through opened(),
        // shownParent and shownArea.
        CaughtColourPopup::SetUp();
        // The window's offset matters: the strip pop-up's area is checked in screen coordinates,
        // which add this position to the knob's.
        window.setBounds (100, 200, 400, 300);
        window.addAndMakeVisible (knob);
        knob.setBounds (50, 60, 40, 54);
        knob.assign.router = router.get();
        knob.assign.targetSlot = slot;
        knob.onValueChange = [this] { log.push_back ("value"); };
        knob.onDragStart = [this] { log.push_back ("start"); };
        knob.onDragEnd = [this] { log.push_back ("end"); };
        knob.onReset = [this] { log.push_back ("reset"); };
        knob.onColourChanged = [this] { log.push_back ("colour"); };
        knob.assign.onMappingChanged = [this] (int s, int src, bool created)
        {
            // The entry reads slot, source, then + for a mapping made or - for one removed, as in
            // "mapping 12 2 +".
            log.push_back ("mapping " + std::to_string (s) + " " + std::to_string (src) + " " + (created ? "+" : "-"));
        };
    }

    // The strip takes the bottom 14 pixels of the 54 pixel knob, from y 40, so y 23 is on the dial
    // and y 50 in the strip.
    juce::Point<float> dial() const { return { 20.0f, 23.0f }; }
    juce::Point<float> strip() const { return { 20.0f, 50.0f }; }
    int count (const std::string& what) const { return (int) std::count (log.begin(), log.end(), what); }

    // Declared before the knob, so it is destroyed after it: the knob holds a plain pointer to the
    // router.
    std::unique_ptr<ModulationRouter> router = std::make_unique<ModulationRouter>();
    juce::Component window;
    KnobController knob { "Cutoff" };
    std::vector<std::string> log;
};
} // namespace

TEST_F (Knob, VerticalDragSpansTheRangeIn200PixelsAndStopsAtTheEnd)
{
    knob.setValue (0.2, false);
    EXPECT_TRUE (log.empty());

    MouseGesture g (knob, dial());
    g.dragTo (dial().translated (0, -100));
    // 100 of 200 pixels is half the range: 0.2 + 0.5 = 0.7. At 200 pixels the sum is 1.2, which
    // stops at 1.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.7);
    g.dragTo (dial().translated (0, -200));
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
    const auto valueCalls = count ("value");
    g.dragTo (dial().translated (0, -260));
    // The value is already at its end, so dragging further must not report a change again.
    EXPECT_EQ (count ("value"), valueCalls);
    EXPECT_FLOAT_EQ (knob.knob.getDisplayValue(), 1.0f);
    g.release();

    EXPECT_EQ (count ("start"), 1);
    EXPECT_EQ (count ("end"), 1);
    EXPECT_EQ (log.front(), "start");
    EXPECT_EQ (log.back(), "end");
}

TEST_F (Knob, RangeAndValueRules)
{
    knob.setRange (0.0, 10.0, 3.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);
    EXPECT_FLOAT_EQ (knob.knob.getDisplayValue(), 0.3f);

    // setRange has already put the value at its default of 3, so this call changes nothing and
    // reports nothing. The next one clamps -1 to 0 and is the single change counted.
    knob.setValue (3.0, true);
    knob.setValue (-1.0, true);
    knob.setValue (-5.0, true);      // clamps to the value it already has
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (count ("value"), 1);

    knob.setRange (0.0, 1.0, 5.0);   // the default is taken as it is
    // The value may lie outside the range after setRange, but the face does not follow it: 5 in
    // the range 0..1 is drawn as 1.
    EXPECT_DOUBLE_EQ (knob.getValue(), 5.0);
    EXPECT_FLOAT_EQ (knob.knob.getDisplayValue(), 1.0f);

    // An empty range shows 0 and a drag cannot move it.
    knob.setRange (2.0, 2.0, 2.0);
    // With equal ends there is no width to divide by, so the shown position is fixed at 0.
    EXPECT_FLOAT_EQ (knob.knob.getDisplayValue(), 0.0f);
    MouseGesture (knob, dial()).dragTo (dial().translated (0, -80)).release();
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);
}

TEST_F (Knob, DoubleClickResetsAndReportsEvenAtTheDefault)
{
    knob.setRange (0.0, 1.0, 0.25);
    // The handler is called directly, with no press before it, so the "start" and "end" in the log
    // come from the reset itself. The value is already 0.25, yet the reset is still reported.
    knob.mouseDoubleClick (testsupport::mouseEvent (knob, dial(), dial(), testsupport::leftButton, 2));
    // The reset writes inside a gesture of its own, its handler included.
    EXPECT_EQ (log, (std::vector<std::string> { "start", "value", "reset", "end" }));
    EXPECT_FALSE (knob.gesture.isHeld());
}

TEST_F (Knob, RightClickOnTheDialClearsTheMappingsThenDrags)
{
    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.2f));
    ASSERT_TRUE (router->addMapping (env1, slot, 0.5f));

    testsupport::click (knob, dial(), rightButton);
    EXPECT_EQ (router->getMappingCount (slot), 0);
    // Both mappings go in one report, with -1 in place of a source. Clearing is not a value
    // gesture, so there is no "start" or "end".
    EXPECT_EQ (log, std::vector<std::string> { "mapping 12 -1 -" });

    log.clear();
    testsupport::click (knob, dial(), rightButton);
    EXPECT_EQ (log, (std::vector<std::string> { "start", "end" }));
}

TEST_F (Knob, MappingsFillTheRingsInTheirOrderAndColourTheCentre)
{
    knob.setValue (0.2, false);
    router->setSourceColour (lfo1, juce::Colours::orange);

    // One mapping draws on the second ring outside the track.
    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.4f));
    knob.updateDisplay();
    // The first mapping takes ring 1 and the second ring 0, so a lone mapping leaves ring 0 empty.
    EXPECT_FALSE (knob.knob.modArcs[0].active);
    ASSERT_TRUE (knob.knob.modArcs[1].active);
    EXPECT_FLOAT_EQ (knob.knob.modArcs[1].start, 0.4f);
    EXPECT_FLOAT_EQ (knob.knob.modArcs[1].end, 0.0f);
    EXPECT_EQ (knob.knob.modArcs[1].colour, juce::Colours::orange);
    EXPECT_EQ (knob.knob.sourceColourCount, 1);

    for (int source : { env1, 5, 6, 7, 8 })
        ASSERT_TRUE (router->addMapping (source, slot, -0.3f));
    knob.updateDisplay();
    // Six mappings meet four rings: the rings fill up, while the centre still counts six colours.
    EXPECT_EQ (knob.knob.sourceColourCount, 6);
    for (const auto& arc : knob.knob.modArcs)
        EXPECT_TRUE (arc.active);
    // The envelope was mapped second and so has ring 0: 0.2 - 0.3 is below 0 and starts at 0.
    EXPECT_FLOAT_EQ (knob.knob.modArcs[0].start, 0.0f);   // the envelope, clamped
    EXPECT_FLOAT_EQ (knob.knob.modArcs[0].end, -1.0f);    // ends at the value
    // Colours keep the mapping order, unlike the rings, so the LFO mapped first is at index 0.
    EXPECT_EQ (knob.knob.sourceColours[0], juce::Colours::orange);

    // Fewer mappings leave the spare rings inactive.
    router->clearMappingsForParam (slot);
    ASSERT_TRUE (router->addMapping (env1, slot, 0.1f));
    knob.updateDisplay();
    EXPECT_TRUE (knob.knob.modArcs[1].active);
    EXPECT_FALSE (knob.knob.modArcs[0].active || knob.knob.modArcs[2].active || knob.knob.modArcs[3].active);
    EXPECT_EQ (knob.knob.sourceColourCount, 1);
}

TEST (KnobArcs, EachSourceKindDrawsItsOwnRange)
{
    // An end of -1 means the arc stops at the value. In these cases the LFO's swing is cut evenly
    // to the nearer end: 0.4 around 0.2 becomes 0.2 each way, giving 0.4 and 0. The macro and step
    // sequencer ends are clamped one by one: 0.8 with 0.3 each way gives 1 and 0.5. The macro's
    // sign decides which end comes first.
    struct Case { int source; float amount, n, start, end; };
    for (const auto& c : { Case { env1, -0.3f, 0.2f, 0.0f, -1.0f }, Case { lfo1, 0.4f, 0.2f, 0.4f, 0.0f },
                           Case { lfo1, -0.1f, 0.5f, 0.6f, 0.4f }, Case { macro, 0.3f, 0.2f, 0.5f, 0.0f },
                           Case { macro, -0.3f, 0.2f, 0.0f, 0.5f }, Case { stepSeq1, -0.3f, 0.8f, 1.0f, 0.5f },
                           Case { 32, 0.5f, 0.7f, 1.0f, -1.0f } })
    {
        const auto [start, end] = KnobController::arcEnds (c.source, c.amount, c.n);
        EXPECT_NEAR (start, c.start, 1.0e-6f) << c.source << " " << c.amount;
        EXPECT_NEAR (end, c.end, 1.0e-6f) << c.source << " " << c.amount;
    }
}

TEST_F (Knob, WithoutRouterOrSlotTheArcsAreLeftAlone)
{
    // A marker arc put in by hand. If setValue redrew the rings without a slot, it would switch
    // this one off.
    knob.knob.modArcs[2] = { true, 0.1f, 0.3f, juce::Colours::red };
    knob.assign.targetSlot = -1;
    knob.setValue (0.5, false);
    EXPECT_TRUE (knob.knob.modArcs[2].active);

    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.2f));
    testsupport::click (knob, dial(), rightButton);     // no target: a plain click
    EXPECT_EQ (router->getMappingCount (slot), 1);
    EXPECT_EQ (log, (std::vector<std::string> { "start", "end" }));
}

TEST_F (Knob, ArmedSourceTakesTheGestureAndTheCentreDragMovesTheValue)
{
    router->enterAssignMode (lfo1);
    knob.setValue (0.2, false);

    knob.mouseEnter (testsupport::mouseEvent (knob, dial(), dial()));
    EXPECT_TRUE (knob.knob.hovered);
    knob.mouseExit (testsupport::mouseEvent (knob, dial(), dial()));
    EXPECT_FALSE (knob.knob.hovered);

    // The centre drag hands over a normalised value and leaves the write to this callback.
    // Notification is on, so the writes show up in the log.
    knob.assign.onSetNormalised = [this] (float v) { knob.setValue (v, true); };
    {
        MouseGesture g (knob, dial());
        g.dragTo (dial().translated (0, -60));
        // 60 pixels up is 60 / 200 = 0.3, added to 0.2.
        EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-6);
        EXPECT_TRUE (knob.knob.assignVisual.active);
        g.release();
    }
    // The centre drag and the centring at the release write the value: the press is one gesture.
    EXPECT_EQ (count ("start"), 1);
    EXPECT_EQ (count ("end"), 1);
    EXPECT_EQ (router->getMappingCount (slot), 1);
    EXPECT_NEAR (knob.getValue(), 0.35, 1.0e-6);       // centred on the dragged range 0.2..0.5
    // The mapping is reported before the gesture closes, so whoever handles it is still inside the
    // drag.
    EXPECT_EQ (std::vector<std::string> (log.end() - 2, log.end()),
               (std::vector<std::string> { "mapping 12 2 +", "end" }));

    // Right-click while a mapping exists still clears rather than assigns.
    testsupport::click (knob, dial(), rightButton);
    EXPECT_EQ (router->getMappingCount (slot), 0);

    // Without mappings the pop-up click assigns a negative amount.
    testsupport::click (knob, dial(), rightButton);
    // The source is still armed after the earlier mapping and the clearing, so this click can
    // assign again.
    ASSERT_EQ (router->getMappingCount (slot), 1);
    EXPECT_LT (router->getMappings (slot)->get (0).amount, 0.0f);
}

TEST_F (Knob, RightClickInTheStripOpensThePlainPopUpOnTheTopLevel)
{
    testsupport::click (knob, strip(), rightButton);
    auto* selector = opened<DismissableColourSelector>();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (shownParent, &window);
    // The window's 100, 200 plus the knob's 50, 60 plus the strip's own 3, 40 inside the knob.
    EXPECT_EQ (shownArea, juce::Rectangle<int> (153, 300, 34, 14));   // the strip on the screen
    EXPECT_EQ (selector->getCurrentColour(), juce::Colour (MiniKnob::defaultStripColour));

    pick (*selector, juce::Colours::red);
    EXPECT_EQ (knob.knob.stripColour, juce::Colours::red);
    // Without a colour group the pick goes straight to the strip, and onColourChanged stays
    // silent.
    EXPECT_EQ (count ("colour"), 0);
    EXPECT_TRUE (router->getMappingCount (slot) == 0);
}

TEST_F (Knob, GroupPopUpRecoloursTheGroupOrTheKnob)
{
    std::vector<juce::Colour> groupColours;
    // A group name is what makes the same click open the panel with the two buttons instead of the
    // plain selector.
    knob.colourGroup = "Filter";
    knob.onGroupColour = [&] (juce::Colour c) { groupColours.push_back (c); };

    testsupport::click (knob, strip(), rightButton);
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getGroupButton().getButtonText(), "Group");
    EXPECT_EQ (panel->getIndividualButton().getButtonText(), "Individual");

    pick (panel->getSelector(), juce::Colours::blue);
    EXPECT_EQ (knob.knob.stripColour, juce::Colours::blue);
    EXPECT_TRUE (groupColours.empty());
    EXPECT_EQ (count ("colour"), 1);

    // Switching to the group passes on the colour already chosen, blue, without waiting for
    // another pick.
    panel->getGroupButton().onClick();
    EXPECT_EQ (groupColours, std::vector<juce::Colour> { juce::Colours::blue });
    EXPECT_EQ (count ("colour"), 2);
    pick (panel->getSelector(), juce::Colours::green);
    EXPECT_EQ (groupColours.back(), juce::Colours::green);
    EXPECT_EQ (knob.knob.stripColour, juce::Colours::blue);   // the group callback owns the group's colours
}

TEST_F (Knob, PopUpOutlivingItsKnobCallsNothing)
{
    auto doomed = std::make_unique<KnobController> ("Doomed");
    window.addAndMakeVisible (*doomed);
    doomed->setBounds (0, 0, 40, 54);
    int calls = 0;
    doomed->colourGroup = "Filter";
    doomed->onGroupColour = [&calls] (juce::Colour) { ++calls; };
    doomed->onColourChanged = [&calls] { ++calls; };

    testsupport::click (*doomed, strip(), rightButton);
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    // The panel stays open while its knob goes away. The picks and the button after this must find
    // the knob gone instead of calling through it.
    doomed.reset();

    pick (panel->getSelector(), juce::Colours::blue);
    panel->getGroupButton().onClick();
    pick (panel->getSelector(), juce::Colours::red);
    EXPECT_EQ (calls, 0);
}

// While a source is armed, the second click of a double-click and the double-click itself do
// nothing: the mapping stays as the first click made it and the value is not reset. Without an
// armed source a double-click resets as ever.
TEST_F (Knob, ADoubleClickWhileASourceIsArmedActsOnlyWithItsFirstClick)
{
    knob.setValue (0.9, false);
    router->enterAssignMode (lfo1);
    testsupport::doubleClick (knob, dial());
    EXPECT_EQ (log, (std::vector<std::string> { "start", "mapping 12 2 +", "end" }));
    ASSERT_EQ (router->getMappingCount (slot), 1);
    // The amount equals the room left above the value: 1 - 0.9 = 0.1.
    EXPECT_NEAR (router->getMappings (slot)->get (0).amount, 0.1f, 1.0e-6f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.9);

    router->exitAssignMode();
    log.clear();
    testsupport::doubleClick (knob, dial());
    // The reset returns to the default of 0 and leaves the mapping in place.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (count ("reset"), 1);
    EXPECT_EQ (router->getMappingCount (slot), 1);
}

TEST_F (Knob, InfoModeShowsHelpInsteadOfActing)
{
    {
        // The inner scope destroys the host before the last checks. The knob belongs to the
        // fixture, so it outlives this parent.
        testsupport::InfoHostWindow host;
        auto& button = host.button;
        auto& panel = host.panel;
        // This takes the knob out of the fixture's window, since a component has one parent at a
        // time.
        host.addAndMakeVisible (knob);
        button.mouseDown (testsupport::mouseEvent (button, {}, {}));
        ASSERT_TRUE (button.infoMode);

        // Without help text the knob works as usual.
        MouseGesture (knob, dial()).dragTo (dial().translated (0, -20)).release();
        EXPECT_EQ (count ("start"), 1);
        EXPECT_FALSE (panel.isVisible());

        knob.infoText = "Moves the cutoff.";
        log.clear();
        MouseGesture (knob, dial()).dragTo (dial().translated (0, -20)).release();
        EXPECT_TRUE (log.empty());
        EXPECT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.getKnob(), &knob);
        EXPECT_EQ (panel.getAnchor(), &knob);

        // The panel is already showing this knob, so a second press on it closes the panel.
        testsupport::click (knob, dial());
        EXPECT_FALSE (panel.isVisible());

        // A double-click shows the help and leaves the value alone.
        knob.setValue (0.8, false);
        log.clear();
        testsupport::doubleClick (knob, dial());
        EXPECT_TRUE (log.empty());
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.8);
    }

    // The window that owned the info button is gone: the knob, in no such window, acts again.
    EXPECT_EQ (InfoModeHost::of (knob), nullptr);
    // The help text is still set, so it is the lost host, not an empty text, that lets the knob
    // act.
    log.clear();
    testsupport::click (knob, dial());
    EXPECT_EQ (log, (std::vector<std::string> { "start", "end" }));
}

} // namespace KnobControllerTests
