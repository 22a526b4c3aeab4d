/*
 * Runs the colour picker's pop-up box on a real display, as a child of a window or, without a
 * parent, as a desktop window of its own. A box is deleted some time after its dismissal, while
 * messages run, so the tests follow it through a SafePointer and pump messages until that turns
 * null.
 */
#include <gtest/gtest.h>
#include "controls/ColourPicker.h"
#include "controls/KnobController.h"
#include "support/Display.h"
#include "support/MouseEvents.h"

namespace ColourPopupBoxTests
{

using testsupport::findChild;
using Window = testsupport::DesktopWindow;
using testsupport::pumpMessagesUntil;

namespace
{
// A box without a parent is a top-level component, so it is looked for among the desktop's own
// components. The first match is returned, or null when there is none.
juce::CallOutBox* findDesktopBox()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

// The pointer is a copy, but it turns null with the caller's when the box is deleted. For a box
// already gone the dismissal is skipped and the condition holds from the start.
bool closeAndWait (juce::Component::SafePointer<juce::CallOutBox> box)
{
    if (box != nullptr)
        box->dismiss();
    return pumpMessagesUntil ([&box] { return box == nullptr; });
}
} // namespace

TEST (ColourPopupBox, APressOnTheCurrentColourClosesItAndLowerDownPicks)
{
    Window window ({ 100, 100, 800, 600 });
    // JUCE closes a launched call-out box when the process is not in the foreground, so the box
    // would not last in an inactive window.
    ASSERT_TRUE (window.active);
    std::vector<juce::Colour> seen;
    ColourPicker::show (&window, window.localAreaToGlobal (juce::Rectangle<int> (100, 100, 40, 14)),
                        juce::Colours::red, [&seen] (juce::Colour c) { seen.push_back (c); });

    juce::Component::SafePointer<juce::CallOutBox> box (findChild<juce::CallOutBox> (window));
    ASSERT_NE (box, nullptr);
    auto* selector = dynamic_cast<DismissableColourSelector*> (box->getChildComponent (0));
    ASSERT_NE (selector, nullptr);

    ASSERT_TRUE (testsupport::realClick (*selector, { 150.0f, 40.0f }));
    // Pumping first lets a dismissal, had the press caused one, take effect before the box is
    // looked at.
    testsupport::pumpMessages();
    EXPECT_NE (box, nullptr);
    ASSERT_FALSE (seen.empty());                 // the press worked the colour space
    EXPECT_TRUE (seen.back().isOpaque());

    ASSERT_TRUE (testsupport::realClick (*selector, { 150.0f, 10.0f }));
    EXPECT_TRUE (pumpMessagesUntil ([&box] { return box == nullptr; }));
}

TEST (ColourPopupBox, DeletingTheKnobThenTheWindowCallsNothingAndClosesTheBox)
{
    Window host ({ 1000, 100, 200, 200 });    // keeps the process active once the window is gone
    auto window = std::make_unique<Window> (juce::Rectangle<int> (100, 100, 800, 600));
    ASSERT_TRUE (window->active);
    auto knob = std::make_unique<KnobController> ("Cutoff");
    window->addAndMakeVisible (*knob);
    knob->setBounds (100, 100, 40, 54);
    // Both callbacks share this counter, so a single zero shows that neither ran.
    int calls = 0;
    knob->colourGroup = "Filter";
    knob->onGroupColour = [&calls] (juce::Colour) { ++calls; };
    knob->onColourChanged = [&calls] { ++calls; };

    knob->mouseDown (testsupport::mouseEvent (*knob, { 20.0f, 50.0f }, { 20.0f, 50.0f }, testsupport::rightButton));
    juce::Component::SafePointer<juce::CallOutBox> box (findChild<juce::CallOutBox> (*window));
    ASSERT_NE (box, nullptr);
    auto* panel = dynamic_cast<GroupColourPickerPanel*> (box->getChildComponent (0));
    ASSERT_NE (panel, nullptr);

    // The box is a child of the window and not of the knob, so its panel is still there for the
    // next two calls.
    knob.reset();
    panel->getSelector().setCurrentColour (juce::Colours::blue, juce::sendNotification);
    panel->getGroupButton().onClick();
    // The selector may report its change through a queued message, so the count is read after the
    // queue has run.
    testsupport::pumpMessages();
    EXPECT_EQ (calls, 0);

    window.reset();
    // The foreground is regained before the wait, so that the box's end is not put down to the
    // process having lost it.
    host.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }));
    EXPECT_TRUE (pumpMessagesUntil ([&box] { return box == nullptr; }));
    EXPECT_EQ (calls, 0);
}

TEST (ColourPopupBox, TheBoxPointsAtTheScreenAreaWhereverTheWindowIs)
{
    // The second window lies 960 pixels further right and 380 lower, so a box placed by window
    // coordinates would miss the area.
    for (const auto origin : { juce::Point<int> (40, 40), juce::Point<int> (1000, 420) })
    {
        Window window ({ origin.x, origin.y, 800, 600 });
        const auto area = window.localAreaToGlobal (juce::Rectangle<int> (200, 150, 40, 14));
        ColourPicker::show (&window, area, juce::Colours::red, nullptr);

        juce::Component::SafePointer<juce::CallOutBox> box (findChild<juce::CallOutBox> (window));
        ASSERT_NE (box, nullptr) << origin.toString();
        EXPECT_FALSE (box->isOnDesktop());
        EXPECT_TRUE (window.getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
        // Rectangles that merely touch do not intersect in JUCE; the two extra pixels let a box
        // that ends right at the area count.
        EXPECT_TRUE (box->getScreenBounds().expanded (2).intersects (area)) << origin.toString();
        EXPECT_TRUE (closeAndWait (box));
    }

    // Without a parent the box is a window of its own at the same screen area.
    const juce::Rectangle<int> area (700, 300, 40, 14);
    ColourPicker::show (nullptr, area, juce::Colours::red, nullptr);
    juce::Component::SafePointer<juce::CallOutBox> box (findDesktopBox());
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_TRUE (box->getScreenBounds().expanded (2).intersects (area)) << box->getScreenBounds().toString();
    EXPECT_TRUE (closeAndWait (box));
}

} // namespace ColourPopupBoxTests
