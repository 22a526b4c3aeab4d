/*
 * Drives a stepper control with synthetic mouse gestures and checks its value, its reports, its
 * modulation mappings and the colour pop-ups it opens. The fixture places the control in a window,
 * connects it to a router and writes value, colour and mapping reports to one log, so tests can
 * compare their order as well as their number. Gestures go either to the number box or to the
 * strip below it, since a right-click there opens a different pop-up. The layout and text tests
 * need no window and query the control directly.
 */
#include "ColourPopupTestFixture.h"
#include "controls/DisplayButton.h"
#include "processor/ModulationRouter.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace DisplayButtonTests
{

using testsupport::MouseGesture;
using testsupport::rightButton;

namespace
{
// Slot and source number reappear in the expected log lines: "mapping 40 2 +" is an assignment of
// source 2 to slot 40.
constexpr int slot = 40;
constexpr int lfo1 = 2;

// A 60 x 60 stepper for 1..8 in a window-sized parent, counting its value reports.
class Stepper : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        CaughtColourPopup::SetUp();
        // The window's offset adds to the stepper's own, which puts the control's corner at 150,
        // 260 on screen. The pop-up areas expected below build on that.
        window.setBounds (100, 200, 400, 300);
        window.addAndMakeVisible (stepper);
        stepper.setBounds (50, 60, 60, 60);
        stepper.assign.router = router.get();
        stepper.assign.targetSlot = slot;
        stepper.onValueChange = [this] { log.push_back ("value " + std::to_string (stepper.getValue())); };
        stepper.onColourChanged = [this] { log.push_back ("colour"); };
        stepper.assign.onMappingChanged = [this] (int s, int src, bool created)
        {
            log.push_back ("mapping " + std::to_string (s) + " " + std::to_string (src) + (created ? " +" : " -"));
        };
    }

    // At this size the box covers y 0 to 45 and the strip 46 to 60, so y 20 and y 52 lie well
    // inside their parts.
    juce::Point<float> box() const { return { 30.0f, 20.0f }; }
    juce::Point<float> strip() const { return { 30.0f, 52.0f }; }

    // The stepper holds a plain pointer to the router and is a child of the window. Members are
    // destroyed in reverse order, so both must be declared before it.
    std::unique_ptr<ModulationRouter> router = std::make_unique<ModulationRouter>();
    juce::Component window;
    DisplayButton stepper { "Voices" };
    std::vector<std::string> log;
};
} // namespace

TEST_F (Stepper, ClickStepsUpAndWrapsSetValueClampsQuietly)
{
    EXPECT_EQ (stepper.getValue(), 1);
    stepper.setValue (8, false);
    EXPECT_TRUE (log.empty());

    // The value was set to the maximum 8 without a report, so this click wraps to 1 and gives the
    // first log entry.
    testsupport::click (stepper, box());
    EXPECT_EQ (log, std::vector<std::string> { "value 1" });

    stepper.setValue (8, true);
    stepper.setValue (9, true);     // clamps to the 8 it already has
    EXPECT_EQ (log, (std::vector<std::string> { "value 1", "value 8" }));

    // The old value 8 lies outside 0..3. The third argument becomes the new value, and the log
    // stays at two entries because a range change is not reported.
    stepper.setRange (0, 3, 2);
    EXPECT_EQ (stepper.getValue(), 2);
    EXPECT_EQ (log.size(), 2u);
}

TEST_F (Stepper, DragsMoveOneStepPer20PixelsAfterA4PixelThreshold)
{
    struct Case { int from; float dy; int to; std::vector<std::string> log; };
    // A drag of 45 down is two whole steps, so 5 ends at 3 and both values are reported. A drag of
    // 80 would be four steps, but 2 stops at 1 after a single report. At 4 pixels the press
    // already counts as a drag, so its release does not step, which would have wrapped 8 to 1.
    for (const auto& c : { Case { 3, 3.0f, 4, { "value 4" } },           // under the threshold: a click
                           Case { 3, -30.0f, 4, { "value 4" } },         // no step on release
                           Case { 5, 45.0f, 3, { "value 4", "value 3" } },
                           Case { 2, 80.0f, 1, { "value 1" } },           // stops at the minimum
                           Case { 8, 4.0f, 8, {} } })                     // a drag that stays on the value
    {
        stepper.setValue (c.from, false);
        log.clear();
        MouseGesture (stepper, box()).dragVerticallyTo (c.dy).release();
        EXPECT_EQ (stepper.getValue(), c.to) << c.from << " by " << c.dy;
        EXPECT_EQ (log, c.log) << c.from << " by " << c.dy;
    }
}

TEST_F (Stepper, APopUpPressNeverStepsTheValue)
{
    stepper.setValue (3, false);

    // With mappings, a right-click clears them.
    ASSERT_TRUE (router->addMapping (lfo1, slot, 0.3f));
    // The first right-click only removes the mapping and opens nothing; a pop-up needs a press on
    // a slot without mappings.
    testsupport::click (stepper, box(), rightButton);
    EXPECT_EQ (router->getMappingCount (slot), 0);
    EXPECT_EQ (launches, 0);

    // Then it opens the strip's or the box's colour pop-up, also when the press is dragged.
    testsupport::click (stepper, strip(), rightButton);
    // With the left button, 45 pixels up would be two steps. The right button must open the pop-up
    // and leave the value at 3.
    MouseGesture (stepper, box(), rightButton).dragVerticallyTo (-45.0f).release();
    EXPECT_EQ (launches, 2);

    EXPECT_EQ (stepper.getValue(), 3);
    // Clearing is reported once, with -1 in place of a source and the created flag false.
    EXPECT_EQ (log, std::vector<std::string> { "mapping 40 -1 -" });

    // The next plain click steps again.
    testsupport::click (stepper, box());
    EXPECT_EQ (stepper.getValue(), 4);
}

TEST_F (Stepper, StripPopUpColoursTheStripAndTheNumber)
{
    std::vector<juce::Colour> groupColours;
    // A group name together with a group callback brings up the panel with two modes instead of
    // the plain selector.
    stepper.colourGroup = "Extra Osc 1";
    stepper.onGroupColour = [this, &groupColours] (juce::Colour c)
    {
        groupColours.push_back (c);
        log.push_back ("group");
    };

    testsupport::click (stepper, strip(), rightButton);
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    // The strip starts at 3, 46 inside the control: 100 + 50 + 3 = 153 and 200 + 60 + 46 = 306.
    EXPECT_EQ (shownArea, juce::Rectangle<int> (153, 306, 54, 14));   // the strip on screen
    EXPECT_EQ (shownParent, &window);

    pick (panel->getSelector(), juce::Colours::yellow);
    EXPECT_EQ (stepper.valueColour, juce::Colours::yellow);
    EXPECT_EQ (stepper.stripColour, juce::Colours::yellow);
    EXPECT_EQ (log, std::vector<std::string> { "colour" });

    log.clear();
    panel->getGroupButton().onClick();
    // The group callback runs before the colour report, so a listener to the latter finds the
    // group already recoloured.
    EXPECT_EQ (log, (std::vector<std::string> { "group", "colour" }));
    EXPECT_EQ (groupColours, std::vector<juce::Colour> { juce::Colours::yellow });

    // Without a group, the plain pop-up colours both quietly.
    stepper.colourGroup = {};
    log.clear();
    // This launch replaces the fixture's content and destroys the group panel, so the panel
    // pointer must not be used from here on.
    testsupport::click (stepper, strip(), rightButton);
    pick (*opened<juce::ColourSelector>(), juce::Colours::cyan);
    EXPECT_EQ (stepper.valueColour, juce::Colours::cyan);
    EXPECT_EQ (stepper.stripColour, juce::Colours::cyan);
    EXPECT_TRUE (log.empty());
}

TEST_F (Stepper, BoxPopUpColoursTheNumberOnly)
{
    testsupport::click (stepper, box(), rightButton);
    // The area spans the control's full width of 60, while the box in the layout is inset by 3 on
    // each side.
    EXPECT_EQ (shownArea, juce::Rectangle<int> (150, 260, 60, 45));
    auto* selector = opened<juce::ColourSelector>();
    ASSERT_NE (selector, nullptr);
    pick (*selector, juce::Colours::cyan);
    EXPECT_EQ (stepper.valueColour, juce::Colours::cyan);
    EXPECT_EQ (stepper.stripColour, juce::Colour (DisplayButton::defaultOrange));
    EXPECT_EQ (log, std::vector<std::string> { "colour" });
}

TEST_F (Stepper, APopUpOutlivingItsStepperChangesNothing)
{
    auto doomed = std::make_unique<DisplayButton> ("Octave");
    window.addAndMakeVisible (*doomed);
    doomed->setBounds (0, 0, 60, 60);
    int calls = 0;
    doomed->onColourChanged = [&calls] { ++calls; };
    testsupport::click (*doomed, box(), rightButton);
    auto* selector = opened<juce::ColourSelector>();
    ASSERT_NE (selector, nullptr);

    // The selector belongs to the fixture and survives the control. Its later change must find the
    // control gone and neither touch it nor call its handler.
    doomed.reset();
    pick (*selector, juce::Colours::red);
    EXPECT_EQ (calls, 0);
}

TEST_F (Stepper, InfoModeShowsHelpOnlyWithHelpText)
{
    testsupport::InfoModeOn info;
    info.place (stepper, { 50, 60, 60, 60 });
    stepper.setValue (3, false);

    // With no help text the click falls through to a normal step from 3 to 4, even in info mode.
    testsupport::click (stepper, box());
    EXPECT_EQ (stepper.getValue(), 4);
    EXPECT_FALSE (info.panel.isVisible());

    stepper.infoText = "How many voices play at once.";
    // Now the click is used up by the help panel, so the value stays at 4.
    testsupport::click (stepper, box());
    EXPECT_EQ (stepper.getValue(), 4);
    EXPECT_TRUE (info.showsHelp ("Voices"));
    EXPECT_EQ (info.panel.getKnob(), nullptr);
}

TEST_F (Stepper, AnArmedSourceTakesTheClickAsAnAssignment)
{
    stepper.setValue (3, false);
    router->enterAssignMode (lfo1);

    // While a source is armed, the click adds a mapping and is not also taken as a step, so no
    // value report appears in the log.
    testsupport::click (stepper, { 30.0f, 6.0f });
    EXPECT_EQ (stepper.getValue(), 3);
    EXPECT_EQ (router->getMappingCount (slot), 1);
    EXPECT_EQ (log, std::vector<std::string> { "mapping 40 2 +" });
}

TEST (StepperLayout, CellsRowsAndTextArea)
{
    // 60 x 60 for 0..15 with one row: 16 cells of (54 - 2 - 15) / 16 from x 4, the row at 45 - 5 + 1.
    const auto one = DisplayButton::layoutFor (60, 60, 14, 16, 1);
    EXPECT_FLOAT_EQ (one.cellWidth, 2.3125f);
    EXPECT_FLOAT_EQ (one.cell (0, 0).getX(), 4.0f);
    EXPECT_FLOAT_EQ (one.cell (0, 1).getX(), 4.0f + 3.3125f);
    // The last cell ends at 4 + 16 * 2.3125 + 15 = 56. These numbers are exact in binary, so a
    // plain comparison works.
    EXPECT_EQ (one.cell (0, 15).getRight(), 56.0f);
    EXPECT_EQ (one.cell (0, 0).getY(), 41.0f);
    EXPECT_EQ (one.cell (0, 0).getHeight(), 3.0f);
    EXPECT_EQ (one.box, juce::Rectangle<float> (3, 0, 54, 45));
    EXPECT_EQ (one.strip, juce::Rectangle<float> (3, 46, 54, 14));

    const auto none = DisplayButton::layoutFor (60, 60, 14, 16, 0);
    const auto two = DisplayButton::layoutFor (60, 60, 14, 16, 2);
    EXPECT_EQ (none.text.getHeight(), 45.0f);
    // Rows take 3 pixels each plus 2 for spacing: 2 * 3 + 2 = 8 for two rows, and 5 for one.
    EXPECT_EQ (none.text.getHeight() - two.text.getHeight(), 8.0f);
    EXPECT_EQ (two.cell (1, 0).getY(), two.cell (0, 0).getY() + 3.0f);

    // Few values get cells of at most 3 pixels, centred; a short control keeps a box of 10.
    const auto few = DisplayButton::layoutFor (60, 60, 14, 3, 1);
    EXPECT_FLOAT_EQ (few.cellWidth, 3.0f);
    // Three cells of 3 with two gaps of 1 are 11 wide, centred in 52 pixels from x 4, so the first
    // starts at 24.5.
    EXPECT_FLOAT_EQ (few.firstCellX, (52.0f - 11.0f) / 2.0f + 4.0f);
    // 20 - 14 - 1 would leave only 5 pixels for the box, so the minimum of 10 applies.
    EXPECT_EQ (DisplayButton::layoutFor (60, 20, 14, 3, 0).box.getHeight(), 10.0f);
}

TEST (StepperText, LiveValueShowsWhileSourcesModulate)
{
    DisplayButton stepper ("Octave");
    stepper.setRange (-3, 3, 0);
    stepper.liveValue = 2;
    EXPECT_EQ (stepper.shownText(), "0");    // no active row: the value

    // One active row is enough for the live value to show, even though it is not the first.
    stepper.modRanges[1] = { true, juce::Colours::orange, -1, 2 };
    EXPECT_EQ (stepper.shownText(), "2");
    // White marks a live value that differs from the set one, here 2 against 0. Once they are
    // equal, the normal value colour returns.
    EXPECT_EQ (stepper.shownTextColour(), juce::Colours::white);
    stepper.formatValue = [] (int v) { return juce::String (v) + " oct"; };
    EXPECT_EQ (stepper.shownText(), "2 oct");

    stepper.liveValue = 0;
    EXPECT_EQ (stepper.shownTextColour(), stepper.valueColour);

    stepper.liveValue = DisplayButton::noLiveValue;
    stepper.displayText = "Off";
    // The row is still active and a formatter is still set, but without a live value the fixed
    // display text wins over both.
    EXPECT_EQ (stepper.shownText(), "Off");
}

} // namespace DisplayButtonTests
