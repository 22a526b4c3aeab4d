/*
 * Drives a small arrow button through its four roles: a clickable arrow, a blinking armed marker,
 * a source of help text and the opener of a colour pop-up. The fixture places the arrow in a
 * parent window and records clicks and colour reports, while its base class catches the pop-up so
 * that a test can pick colours in it. Mouse events go straight to the arrow and the blink timer is
 * stepped by hand. A right-click opens either the plain or the group pop-up, depending on whether
 * a colour group is set beforehand.
 */
#include "ColourPopupTestFixture.h"
#include "controls/ModArrowButton.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace ModArrowButtonTests
{

using testsupport::rightButton;

namespace
{
const juce::Colour envColour { 0xFF00B0FF };

// An arrow in a window-sized parent, counting its clicks and colour reports.
class Arrow : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        CaughtColourPopup::SetUp();
        // The window is offset so that local and screen positions differ: the arrow at (20, 30)
        // lies at (120, 230) on screen. A pop-up placed by local coordinates would then fail the
        // area check.
        window.setBounds (100, 200, 400, 300);
        window.addAndMakeVisible (arrow);
        arrow.setBounds (20, 30, 16, 16);
        arrow.onClick = [this] { ++clicks; };
        arrow.onColourChanged = [this] (juce::Colour c) { ownColours.push_back (c); };
    }

    juce::Colour background() const { return arrow.findColour (juce::TextButton::buttonColourId); }
    juce::Point<float> middle() const { return { 8.0f, 8.0f }; }

    // Declared before the arrow, so the arrow is destroyed first and its parent is still there
    // when it goes.
    juce::Component window;
    ModArrowButton arrow { envColour };
    int clicks = 0;
    std::vector<juce::Colour> ownColours;
};
} // namespace

TEST_F (Arrow, StartsAsARestingArrowInTheSourceColour)
{
    EXPECT_EQ (arrow.getButtonText(), juce::String::fromUTF8 ("\xe2\x9e\x9c"));
    EXPECT_EQ (arrow.getName(), juce::String());
    EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOffId), envColour);
    EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOnId), envColour);
    // The on and off backgrounds must match at rest, or a toggled look would show through.
    EXPECT_EQ (background(), ModArrowButton::defaultBg);
    EXPECT_EQ (arrow.findColour (juce::TextButton::buttonOnColourId), ModArrowButton::defaultBg);
    EXPECT_FALSE (arrow.isTimerRunning());

    testsupport::click (arrow, middle());
    EXPECT_EQ (clicks, 1);
}

TEST_F (Arrow, BlinksInPhasesOfSixTicksStartingTinted)
{
    arrow.setArmed (true);
    EXPECT_TRUE (arrow.isTimerRunning());
    EXPECT_EQ (arrow.getTimerInterval(), 1000 / ModArrowButton::blinkHz);

    const auto tinted = envColour.withAlpha (0.25f);
    // The tick is counted before the colour is chosen, so the first tinted phase covers ticks 1 to
    // 5, the plain one 6 to 11 and the next tinted one 12 to 17. Seventeen ticks thus reach the
    // end of the third phase.
    for (int tick = 1; tick <= 17; ++tick)
    {
        arrow.timerCallback();
        EXPECT_EQ (arrow.blinkCount, tick);
        EXPECT_EQ (background(), tick >= 6 && tick <= 11 ? ModArrowButton::defaultBg : tinted) << "tick " << tick;
    }

    arrow.setArmed (false);
    EXPECT_FALSE (arrow.isTimerRunning());
    EXPECT_FALSE (arrow.armed);
    // Disarming resets the count, so the next arming starts again with a tinted phase.
    EXPECT_EQ (arrow.blinkCount, 0);
    EXPECT_EQ (background(), ModArrowButton::defaultBg);
}

TEST_F (Arrow, InfoModeSwallowsThePressWithOrWithoutHelp)
{
    testsupport::InfoModeOn info;
    info.place (arrow, { 20, 30, 16, 16 });

    testsupport::click (arrow, middle());
    testsupport::click (arrow, middle(), rightButton);
    // Without help text the press is still used up: no click, no colour pop-up and no panel.
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (launches, 0);
    EXPECT_FALSE (info.panel.isVisible());

    arrow.infoText = "Assign this envelope to any knob.";
    testsupport::click (arrow, middle());
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (info.showsHelp ("Mod Assign"));
    EXPECT_EQ (info.panel.getAnchor(), &arrow);
    EXPECT_EQ (info.panel.getKnob(), nullptr);
}

TEST_F (Arrow, GroupChoiceLeavesTheArrowToTheOwner)
{
    std::vector<juce::Colour> groupColours;
    // The group has to be set before the right-click, because that press decides which pop-up
    // opens.
    arrow.colourGroup = "ENV 3";
    arrow.onGroupColour = [&groupColours] (juce::Colour c) { groupColours.push_back (c); };

    testsupport::click (arrow, middle(), rightButton);
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (shownArea, arrow.getScreenBounds());
    EXPECT_EQ (shownParent, &window);
    EXPECT_EQ (clicks, 0);

    panel->getGroupButton().onClick();
    pick (panel->getSelector(), juce::Colours::red);
    // Two reports are expected: pressing the group button sends the arrow's present colour at
    // once, and the pick then sends red. The arrow keeps its own colour until its owner changes
    // it.
    EXPECT_EQ (groupColours, (std::vector<juce::Colour> { envColour, juce::Colours::red }));
    EXPECT_EQ (arrow.sourceColour, envColour);
    EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOffId), envColour);
    EXPECT_TRUE (ownColours.empty());
}

TEST_F (Arrow, IndividualChoiceRecoloursTheArrowAndReportsOnce)
{
    for (const bool grouped : { true, false })
    {
        SCOPED_TRACE (grouped ? "group pop-up" : "plain pop-up");
        ownColours.clear();
        arrow.colourGroup = grouped ? "ENV 3" : "";
        arrow.onGroupColour = [] (juce::Colour) {};

        testsupport::click (arrow, middle(), rightButton);
        juce::ColourSelector* selector = grouped ? (juce::ColourSelector*) &opened<GroupColourPickerPanel>()->getSelector()
                                                 : opened<juce::ColourSelector>();
        ASSERT_NE (selector, nullptr);
        // A different colour in each pass, so what the first pass left on the arrow cannot satisfy
        // the checks of the second.
        const auto picked = grouped ? juce::Colours::yellow : juce::Colours::magenta;
        pick (*selector, picked);

        EXPECT_EQ (ownColours, std::vector<juce::Colour> { picked });
        EXPECT_EQ (arrow.sourceColour, picked);
        EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOffId), picked);
        EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOnId), picked);
        EXPECT_EQ (clicks, 0);
    }
}

TEST_F (Arrow, APopUpOutlivingItsArrowChangesNothing)
{
    auto doomed = std::make_unique<ModArrowButton> (envColour);
    window.addAndMakeVisible (*doomed);
    int calls = 0;
    doomed->onColourChanged = [&calls] (juce::Colour) { ++calls; };
    testsupport::click (*doomed, middle(), rightButton);
    auto* selector = opened<juce::ColourSelector>();
    ASSERT_NE (selector, nullptr);

    // The pop-up's content is still alive here and the selector still usable; the pick must find
    // that its arrow has gone and neither touch it nor call back.
    doomed.reset();
    pick (*selector, juce::Colours::red);
    EXPECT_EQ (calls, 0);
}

} // namespace ModArrowButtonTests
