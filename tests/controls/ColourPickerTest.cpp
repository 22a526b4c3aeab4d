/*
 * Opens the colour pop-ups through ColourPicker and checks their layout, button colours and
 * callbacks. The fixture keeps the launched content, opened casts it to the expected panel type,
 * and pick changes the colour and then delivers the selector's queued notification. Callbacks
 * append to lists or raise a counter, so a test can tell which one ran, how often and with which
 * colours. Buttons are pressed by calling onClick directly, and a mode button reports at once,
 * whereas a selector change arrives only when its message is dispatched or the pop-up closes.
 */
#include "ColourPopupTestFixture.h"
#include "controls/ControlColours.h"

namespace ColourPickerTests
{

namespace
{
juce::Colour buttonColour (juce::TextButton& b) { return b.findColour (juce::TextButton::buttonColourId); }

const juce::Colour red { 0xFFFF0000 }, green { 0xFF00FF00 }, blue { 0xFF0000FF }, grey { 0xFF808080 };
const juce::Colour firstOn { ControlColours::modeFirstOn }, secondOn { ControlColours::modeSecondOn },
    off { ControlColours::buttonOff };

// Keeps callback arguments apart by mode: group and individual hold single colours, all and self
// hold pairs with the positive colour first.
struct Calls
{
    std::vector<juce::Colour> group, individual;
    std::vector<std::pair<juce::Colour, juce::Colour>> all, self;
};
} // namespace

using ColourPopups = CaughtColourPopup;

TEST (ColourPopupLayout, PanelsSplitTheirRowsAndNeverGoNegative)
{
    // Each half of the 300 pixels is 150 wide and loses 2 on every side, giving 146 x 24 in a 28
    // pixel row. The selector gets the rest: 440 - 28 = 412.
    const auto group = GroupColourPickerPanel::layoutFor ({ 0, 0, 300, 440 });
    EXPECT_EQ (group.groupButton, juce::Rectangle<int> (2, 2, 146, 24));
    EXPECT_EQ (group.individualButton, juce::Rectangle<int> (152, 2, 146, 24));
    EXPECT_EQ (group.selector, juce::Rectangle<int> (0, 28, 300, 412));

    // Two button rows take 56 pixels here, so the selector keeps 470 - 56 = 414.
    const auto polarity = PolarityColourPickerPanel::layoutFor ({ 0, 0, 300, 470 });
    EXPECT_EQ (polarity.firstMode, juce::Rectangle<int> (2, 2, 146, 24));
    EXPECT_EQ (polarity.secondMode, juce::Rectangle<int> (152, 2, 146, 24));
    EXPECT_EQ (polarity.plus, juce::Rectangle<int> (2, 30, 146, 24));
    EXPECT_EQ (polarity.minus, juce::Rectangle<int> (152, 30, 146, 24));
    EXPECT_EQ (polarity.selector, juce::Rectangle<int> (0, 56, 300, 414));

    // A box squeezed to a few pixels gets empty buttons, not negative ones.
    const auto tiny = PolarityColourPickerPanel::layoutFor ({ 0, 0, 5, 30 });
    for (auto r : { tiny.firstMode, tiny.secondMode, tiny.plus, tiny.minus, tiny.selector })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
    // After the first row of 28 only 2 of the 30 pixels remain, less than the 2 + 2 the inset
    // needs, so the height stops at 0.
    EXPECT_EQ (tiny.plus.getHeight(), 0);
}

TEST_F (ColourPopups, GroupPopupStartsIndividualAndAModeButtonAppliesAtOnce)
{
    Calls calls;
    ColourPicker::showWithGroup (nullptr, { 10, 20, 30, 14 }, grey, "Group", "Individual",
                                 [&] (juce::Colour c) { calls.group.push_back (c); },
                                 [&] (juce::Colour c) { calls.individual.push_back (c); });
    // The panel is owned by the fixture's content, so this pointer is valid only until content is
    // reset or another pop-up is launched.
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 440));
    EXPECT_EQ (panel->getGroupButton().getBounds(), juce::Rectangle<int> (2, 2, 146, 24));
    EXPECT_EQ (panel->getIndividualButton().getBounds(), juce::Rectangle<int> (152, 2, 146, 24));
    EXPECT_EQ (panel->getSelector().getBounds(), juce::Rectangle<int> (0, 28, 300, 412));
    EXPECT_EQ (panel->getGroupButton().getButtonText(), "Group");
    EXPECT_EQ (buttonColour (panel->getGroupButton()), off);
    EXPECT_EQ (buttonColour (panel->getIndividualButton()), secondOn);
    EXPECT_TRUE (calls.group.empty() && calls.individual.empty());

    pick (panel->getSelector(), red);
    EXPECT_EQ (calls.individual, std::vector<juce::Colour> { red });
    EXPECT_TRUE (calls.group.empty());

    // Switching the mode hands the current colour to the newly chosen callback, with no message to
    // dispatch: red, picked in individual mode, now goes to the group.
    panel->getGroupButton().onClick();
    EXPECT_EQ (calls.group, std::vector<juce::Colour> { red });
    EXPECT_EQ (buttonColour (panel->getGroupButton()), firstOn);
    EXPECT_EQ (buttonColour (panel->getIndividualButton()), off);

    pick (panel->getSelector(), blue);
    EXPECT_EQ (calls.group, (std::vector<juce::Colour> { red, blue }));
    EXPECT_EQ (calls.individual.size(), 1u);

    // Blue was picked while the group mode was on. Going back applies it to the individual target,
    // so that list grows from red to red, blue.
    panel->getIndividualButton().onClick();
    EXPECT_EQ (calls.individual, (std::vector<juce::Colour> { red, blue }));
    EXPECT_EQ (buttonColour (panel->getIndividualButton()), secondOn);
}

TEST_F (ColourPopups, PolarityPopupEditsOneSideAndReportsThePair)
{
    Calls calls;
    ColourPicker::showWithPolarity (nullptr, {}, red, red, blue, "All Magnets", "This Magnet",
                                    [&] (juce::Colour p, juce::Colour n) { calls.all.push_back ({ p, n }); },
                                    [&] (juce::Colour p, juce::Colour n) { calls.self.push_back ({ p, n }); });
    auto* panel = opened<PolarityColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 470));
    EXPECT_EQ (panel->getMinusButton().getButtonText(), juce::String::charToString (0x2212));
    // The popup starts in the first mode with the plus side selected. The selected side's button
    // shows its own colour, the other one the off colour.
    EXPECT_EQ (buttonColour (panel->getFirstModeButton()), firstOn);
    EXPECT_EQ (buttonColour (panel->getSecondModeButton()), off);
    EXPECT_EQ (buttonColour (panel->getPlusButton()), red);
    EXPECT_EQ (buttonColour (panel->getMinusButton()), off);

    pick (panel->getSelector(), green);
    ASSERT_EQ (calls.all.size(), 1u);
    // Only the plus side changed, yet the callback gets both colours, so the blue given at opening
    // comes along.
    EXPECT_EQ (calls.all[0], std::make_pair (green, blue));
    EXPECT_EQ (buttonColour (panel->getPlusButton()), green);

    // The minus button loads the negative colour; its notification repeats the unchanged pair once.
    panel->getMinusButton().onClick();
    EXPECT_EQ (panel->getSelector().getCurrentColour(), blue);
    EXPECT_EQ (buttonColour (panel->getPlusButton()), off);
    EXPECT_EQ (buttonColour (panel->getMinusButton()), blue);
    // Loading a colour into the selector queues a change message even though no one edited
    // anything; dispatching it here keeps it out of the counts checked further down.
    panel->getSelector().dispatchPendingMessages();
    ASSERT_EQ (calls.all.size(), 2u);
    EXPECT_EQ (calls.all[1], std::make_pair (green, blue));

    pick (panel->getSelector(), grey);
    EXPECT_EQ (calls.all.back(), std::make_pair (green, grey));
    EXPECT_EQ (panel->getNegativeColour(), grey);
    EXPECT_EQ (buttonColour (panel->getMinusButton()), grey);

    // The second mode takes over the edited pair and reports it at once, without waiting for a new
    // pick.
    panel->getSecondModeButton().onClick();
    EXPECT_EQ (buttonColour (panel->getSecondModeButton()), secondOn);
    EXPECT_EQ (buttonColour (panel->getFirstModeButton()), off);
    ASSERT_EQ (calls.self.size(), 1u);
    EXPECT_EQ (calls.self[0], std::make_pair (green, grey));
    pick (panel->getSelector(), red);
    EXPECT_EQ (calls.self.back(), std::make_pair (green, red));
    // The three reports are the green pick, the repeated pair after the minus button and the grey
    // pick. The red pick went to the second mode alone.
    EXPECT_EQ (calls.all.size(), 3u);
}

TEST_F (ColourPopups, PlainPopupReportsOpaqueColoursAndItsLastChangeOnClosing)
{
    std::vector<juce::Colour> seen;
    ColourPicker::show (nullptr, { 100, 100, 20, 10 }, juce::Colour (0x80FF0000), [&] (juce::Colour c) { seen.push_back (c); });
    auto* selector = opened<DismissableColourSelector>();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (0, 0, 300, 400));
    EXPECT_EQ (shownArea, juce::Rectangle<int> (100, 100, 20, 10));
    EXPECT_EQ (selector->getCurrentColour(), red);   // a transparent start is shown opaque
    EXPECT_TRUE (seen.empty());

    // The alpha of 0x40 is dropped before the callback runs, so it receives 0xFF00FF00.
    pick (*selector, juce::Colour (0x4000FF00));
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], green);

    // Closed right after a change: the pending notification still arrives.
    selector->setCurrentColour (blue, juce::sendNotification);
    // Destroying the selector delivers the queued blue. This has to happen inside the test,
    // because the callback refers to the local list and TearDown runs after that list is gone.
    content.reset();
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[1], blue);
}

TEST_F (ColourPopups, OpeningAndClosingUntouchedCallsNothing)
{
    int calls = 0;
    // The variadic lambda fits callbacks with one colour and with a pair, and its copies share the
    // one counter they capture by reference.
    const auto count = [&calls] (auto...) { ++calls; };
    ColourPicker::show (nullptr, {}, red, count);
    content.reset();
    ColourPicker::showWithGroup (nullptr, {}, red, "Group", "Individual", count, count);
    content.reset();
    ColourPicker::showWithPolarity (nullptr, {}, red, red, blue, "All Magnets", "This Magnet", count, count);
    content.reset();
    // Without the launch count the test would also pass if no pop-up had opened at all.
    EXPECT_EQ (launches, 3);
    EXPECT_EQ (calls, 0);
}

TEST_F (ColourPopups, EmptyCallbacksAreSkipped)
{
    ColourPicker::showWithGroup (nullptr, {}, red, "Group", "Individual", nullptr, nullptr);
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    // The pick would reach the individual callback and the click the group one. With neither set,
    // the mode must still switch.
    pick (panel->getSelector(), blue);
    panel->getGroupButton().onClick();
    EXPECT_TRUE (panel->isGroupMode());
}

} // namespace ColourPickerTests
