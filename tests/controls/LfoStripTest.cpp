/*
 * Checks that an LfoStrip ties its knobs, buttons and display together. Knob changes must reach
 * the display through the pointers it holds, and note menu results must set the sync time, the
 * button's label and fill, and run the callback. A beat value passed to syncNoteSyncButton changes
 * the button alone. Button clicks are posted as messages, so the layout test pumps the message
 * loop before looking, and the colour test picks through the shared pop-up fixture.
 */
#include <gtest/gtest.h>
#include "controls/ColourPopupTestFixture.h"
#include "controls/LfoStrip.h"
#include "support/Display.h"
#include "support/MouseEvents.h"

namespace LfoStripTests
{

namespace
{
// The quarter note sign, which the sync button shows while no note value is set.
const juce::String note = juce::String::charToString (0x2669);

juce::Colour fillOf (const SlotButton& b) { return b.bgColour; }
} // namespace

TEST (LfoStrip, BuildsItsKnobsAndPointsThePreviewAtThem)
{
    LfoStrip strip (0);
    struct Case { KnobController* knob; const char* name; double minimum, maximum, defaultValue; bool bipolar; };
    const Case cases[] = { { &strip.speedKnob, "Speed", 0.0, 1.0, 0.3, false },
                           { &strip.depthKnob, "Depth", -1.0, 1.0, 0.0, true },
                           { &strip.phaseKnob, "Phase", -0.5, 0.5, 0.0, true },
                           { &strip.expKnob, "Exponential", -1.0, 1.0, 0.0, true } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob->knob.name, c.name);
        EXPECT_EQ (c.knob->getMinimum(), c.minimum) << c.name;
        EXPECT_EQ (c.knob->getMaximum(), c.maximum) << c.name;
        EXPECT_EQ (c.knob->getValue(), c.defaultValue) << c.name;
        EXPECT_EQ (c.knob->knob.bipolar, c.bipolar) << c.name;
    }

    // Four different values, so that a display pointer aimed at the wrong knob would fail the
    // comparison.
    strip.speedKnob.setValue (0.9, false);
    strip.depthKnob.setValue (-0.4, false);
    strip.expKnob.setValue (0.2, false);
    strip.phaseKnob.setValue (0.1, false);
    EXPECT_EQ (*strip.display.speedValue, 0.9);
    EXPECT_EQ (*strip.display.depthValue, -0.4);
    EXPECT_EQ (*strip.display.shapeValue, 0.2);
    EXPECT_EQ (*strip.display.phaseOffsetValue, 0.1);

    EXPECT_EQ (strip.buttons.noteSyncButton.getButtonText(), note);
    EXPECT_FALSE (strip.buttons.perVoiceButton.isVisible());
    EXPECT_EQ (strip.buttons.retrigButton.findColour (juce::TextButton::textColourOffId), strip.display.colour);
    EXPECT_EQ (strip.buttons.perVoiceButton.textColour, juce::Colour (LfoStrip::perVoiceText));
}

TEST (LfoStrip, NoteMenuResultsSetTheSyncTimeAndTheButton)
{
    LfoStrip strip (0);
    std::vector<std::pair<double, double>> chosen;
    strip.onNoteSyncChosen = [&chosen] (double t, double b) { chosen.emplace_back (t, b); };
    auto& sync = strip.buttons.noteSyncButton;

    // Item 14 is "1/4t", a triplet quarter of 0.66667 beats. The time is beats x 500, so 0.66667
    // gives 333.335.
    strip.applyNoteMenuResult (14);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_NEAR (chosen[0].first, 333.335, 1e-9);
    EXPECT_DOUBLE_EQ (chosen[0].second, 0.66667);
    EXPECT_NEAR (strip.noteSyncTime, 333.335, 1e-9);
    EXPECT_EQ (sync.getButtonText(), "1/4t");
    EXPECT_EQ (fillOf (sync), strip.display.colour.withAlpha (0.4f));
    EXPECT_EQ (sync.findColour (juce::TextButton::buttonColourId), strip.display.colour.withAlpha (0.4f));

    strip.applyNoteMenuResult (0);    // dismissed
    // One past the last of the 27 items, so it is ignored like a dismissed menu.
    strip.applyNoteMenuResult (28);
    EXPECT_EQ (chosen.size(), 1u);
    EXPECT_EQ (sync.getButtonText(), "1/4t");

    strip.applyNoteMenuResult (1);    // "Off" still reports
    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_EQ (chosen[1], (std::pair<double, double> { 0.0, 0.0 }));
    EXPECT_EQ (strip.noteSyncTime, 0.0);
    EXPECT_EQ (sync.getButtonText(), note);
    EXPECT_EQ (fillOf (sync), juce::Colour (0xFF0A0A1E));

    strip.applyNoteMenuResult (27);
    EXPECT_EQ (chosen.back(), (std::pair<double, double> { 0.0078125 * 500.0, 0.0078125 }));
    EXPECT_EQ (sync.getButtonText(), "1/512");
}

TEST (LfoStrip, NoteMenuListsTheTwentySevenValues)
{
    const auto menu = LfoStrip::buildNoteMenu();
    std::vector<juce::String> labels;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        EXPECT_EQ (it.getItem().itemID, (int) labels.size() + 1);
        // The menu is built without a current value, so nothing can be ticked.
        EXPECT_FALSE (it.getItem().isTicked);
        labels.push_back (it.getItem().text);
    }
    ASSERT_EQ (labels.size(), 27u);
    EXPECT_EQ (labels.front(), "Off");
    EXPECT_EQ (labels[13], "1/4t");
    EXPECT_EQ (labels.back(), "1/512");
}

TEST (LfoStrip, StoredBeatValuesShowTheirLabelWithoutACallback)
{
    LfoStrip strip (0);
    int calls = 0;
    strip.onNoteSyncChosen = [&calls] (double, double) { ++calls; };
    // A marker value: if the sync calls below wrote the time as well, 123 would be gone at the
    // end.
    strip.noteSyncTime = 123.0;
    const auto synced = strip.display.colour.withAlpha (0.4f);
    const juce::Colour dark (0xFF0A0A1E);

    struct Case { double beats; juce::String label; juce::Colour fill; };
    // Stored values need only be near a listed one. 0.6665 is 0.00017 from 0.66667 and matches,
    // while 0.665 is 0.00167 away and shows "?", still in the synced colour since it is above
    // zero. Zero and negative values count as off. The "B" label counts bars of four beats, so 64
    // is "16B".
    const Case cases[] = { { 0.6665, "1/4t", synced }, { 0.665, "?", synced }, { 2.0 / 3.0, "1/4t", synced },
                           { 64.0, "16B", synced },    { 2.0, "1/2", synced },  { 0.0, note, dark },
                           { -1.0, note, dark },       { 0.0078125, "1/512", synced } };
    for (const auto& c : cases)
    {
        strip.syncNoteSyncButton (c.beats);
        EXPECT_EQ (strip.buttons.noteSyncButton.getButtonText(), c.label) << c.beats;
        EXPECT_EQ (fillOf (strip.buttons.noteSyncButton), c.fill) << c.beats;
    }
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (strip.noteSyncTime, 123.0);
}

TEST (LfoStrip, ButtonBlockMakesRoomForPWhileRetriggerIsOn)
{
    using Places = std::array<juce::Rectangle<int>, 3>;
    // With P hidden its place is empty and retrigger takes the whole top row. Each half is 20
    // high, less a one-pixel margin on both sides, which leaves 18.
    EXPECT_EQ (LfoStrip::ButtonSlot::placesFor ({ 0, 0, 40, 40 }, false),
               (Places { juce::Rectangle<int> (1, 1, 38, 18), {}, { 1, 21, 38, 18 } }));
    EXPECT_EQ (LfoStrip::ButtonSlot::placesFor ({ 0, 0, 40, 40 }, true),
               (Places { juce::Rectangle<int> (1, 1, 18, 18), { 21, 1, 18, 18 }, { 1, 21, 38, 18 } }));
    // 41 splits into 20 and 21, and the odd pixel goes to the right and bottom halves, giving 19
    // there.
    EXPECT_EQ (LfoStrip::ButtonSlot::placesFor ({ 0, 0, 41, 41 }, true),
               (Places { juce::Rectangle<int> (1, 1, 18, 18), { 21, 1, 19, 18 }, { 1, 21, 39, 19 } }));
    // Half of one pixel less two margins would be negative, so the sizes must stop at 0.
    for (const auto& r : LfoStrip::ButtonSlot::placesFor ({ 0, 0, 1, 1 }, true))
    {
        EXPECT_EQ (r.getWidth(), 0);
        EXPECT_EQ (r.getHeight(), 0);
    }

    // The default retrigger handler shows P and lays the block out.
    LfoStrip strip (0);
    strip.buttons.setSize (40, 40);
    auto& r = strip.buttons.retrigButton;
    // triggerClick posts the click instead of running it, so the toggle state changes once
    // messages are pumped.
    r.triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&r] { return r.getToggleState(); }));
    EXPECT_TRUE (strip.buttons.perVoiceButton.isVisible());
    EXPECT_EQ (r.getBounds(), juce::Rectangle<int> (1, 1, 18, 18));
    EXPECT_EQ (strip.buttons.perVoiceButton.getBounds(), juce::Rectangle<int> (21, 1, 18, 18));
    EXPECT_EQ (strip.buttons.noteSyncButton.getBounds(), juce::Rectangle<int> (1, 21, 38, 18));

    r.triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&r] { return ! r.getToggleState(); }));
    EXPECT_FALSE (strip.buttons.perVoiceButton.isVisible());
    EXPECT_EQ (r.getBounds(), juce::Rectangle<int> (1, 1, 38, 18));
}

class ButtonBlockColour : public CaughtColourPopup
{
protected:
    LfoStrip strip { 0 };
    int changes = 0;

    void SetUp() override
    {
        // The base prepares the catching of pop-ups, so it must run before a test clicks.
        CaughtColourPopup::SetUp();
        strip.buttons.setSize (40, 40);
        strip.buttons.onColourChanged = [this] { ++changes; };
    }
};

TEST_F (ButtonBlockColour, PlainPopupRecoloursTheThreeButtonsTexts)
{
    // The corner lies in the margin around the buttons; a left click there opens nothing.
    testsupport::click (strip.buttons, { 0.0f, 0.0f }, testsupport::leftButton);
    EXPECT_EQ (launches, 0);
    testsupport::click (strip.buttons, { 0.0f, 0.0f }, testsupport::rightButton);
    auto* selector = opened<DismissableColourSelector>();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getCurrentColour(), strip.display.colour);
    pick (*selector, juce::Colours::orange);
    // P is hidden while retrigger is off, but it must take the colour too, or it would later
    // appear in its old one. One pick makes one callback, not one per button.
    for (auto* b : { &strip.buttons.retrigButton, &strip.buttons.perVoiceButton, &strip.buttons.noteSyncButton })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), juce::Colours::orange);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), juce::Colours::orange);
        EXPECT_EQ (b->textColour, juce::Colours::orange);
    }
    EXPECT_EQ (changes, 1);
}

} // namespace LfoStripTests
