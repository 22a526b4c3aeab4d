/*
 * Exercises the waveform selector while keeping its menu closed. Choices go straight to
 * applyMenuResult, the menu is built and read as data, and the one mouse press is sent in info
 * mode, where help takes the menu's place. Shapes count from 1, so 0 serves both as the starting
 * shape and as the result of a dismissed menu.
 */
#include <gtest/gtest.h>
#include "controls/WaveformSelector.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace WaveformSelectorTests
{

TEST (WaveformSelector, StartsWithoutAShape)
{
    WaveformSelector selector;
    EXPECT_EQ (selector.shape, 0);
    EXPECT_EQ (selector.waveColour, juce::Colour (0xFF00E676));
    EXPECT_EQ (selector.bgColour, juce::Colour (0xFF0A0A1E));
    EXPECT_TRUE (selector.infoText.isEmpty());
}

TEST (WaveformSelector, MenuResultsSetTheShapeAndCallBack)
{
    WaveformSelector selector;
    std::vector<int> calls;
    selector.onShapeChanged = [&calls] (WaveformSelector::Shape s) { calls.push_back (s); };

    selector.applyMenuResult (WaveformSelector::saw);
    EXPECT_EQ (selector.shape, 3);
    selector.applyMenuResult (WaveformSelector::saw);     // the same shape calls again
    // Zero keeps shape 3 and adds nothing to the list, so three results leave two calls.
    selector.applyMenuResult (0);                         // dismissed
    EXPECT_EQ (selector.shape, 3);
    EXPECT_EQ (calls, (std::vector<int> { 3, 3 }));

    // Writing the shape directly never calls back.
    selector.shape = WaveformSelector::pulse;
    EXPECT_EQ (calls.size(), 2u);
}

TEST (WaveformSelector, MenuListsTheEightShapesByNumber)
{
    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "Sine" }, { 2, "Triangle" }, { 3, "Saw" }, { 4, "Square" },
        { 5, "Pulse" }, { 6, "White Noise" }, { 7, "Silence" }, { 8, "Buffer" } };

    std::vector<std::pair<int, juce::String>> items;
    const auto menu = WaveformSelector::buildMenu();
    // The iterator starts before the first item, so next() has to run before getItem() can be
    // read.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled);
        // The menu is built without a selector, so it knows of no current shape to tick.
        EXPECT_FALSE (item.isTicked);
        items.emplace_back (item.itemID, item.text);
    }
    EXPECT_EQ (items, expected);
}

TEST (WaveformSelector, InfoModeWithHelpShowsItInsteadOfTheMenu)
{
    testsupport::InfoModeOn info;
    WaveformSelector selector;
    info.place (selector, { 10, 10, 80, 40 });
    // Set before the click, since the text starts empty and this case needs help to show.
    selector.infoText = "Picks the oscillator's shape.";

    // Any button: the help, not the menu (a menu needs a display and would not return here).
    testsupport::click (selector, { 40.0f, 20.0f }, testsupport::rightButton);
    EXPECT_TRUE (info.showsHelp ("Waveform"));
    EXPECT_EQ (info.panel.getAnchor(), &selector);
    EXPECT_EQ (info.panel.getKnob(), nullptr);
    EXPECT_EQ (selector.shape, 0);
}

} // namespace WaveformSelectorTests
