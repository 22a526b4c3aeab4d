/*
 * Checks a group of buttons built from a list of labels, the places its layouts give them, and the
 * single button's font fitting and help. The placing and the font height are tested through static
 * functions that need no component, with expected values worked out by hand. The group is then
 * resized to show that it applies those same places to its real buttons. The last test sends
 * clicks through a button while info mode is on.
 */
#include <gtest/gtest.h>
#include "controls/ControlFont.h"
#include "controls/SlotButton.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace SlotButtonTests
{

namespace
{
using Places = std::vector<juce::Rectangle<int>>;

// The area starts at 0, 0, so the expected places are relative to the group's own corner.
Places places (SlotButtonGroup::Layout layout, int w, int h)
{
    return SlotButtonGroup::placesFor (layout, { 0, 0, w, h });
}
} // namespace

TEST (SlotButtonGroup, MakesOneButtonPerLabelAndNoMore)
{
    SlotButtonGroup group (SlotButtonGroup::fourRows, { "Poly", "Mono", "Legato", "Glide" });
    ASSERT_EQ (group.getNumButtons(), 4);
    EXPECT_EQ (group.getButton (2)->getButtonText(), "Legato");
    EXPECT_EQ (group.getButton (2)->getName(), "Legato");
    EXPECT_TRUE (group.getButton (0)->isVisible());
    EXPECT_EQ (group.getButton (0)->getParentComponent(), &group);
    // An index on either side of the range gives null, so a caller can test the result instead of
    // the count.
    EXPECT_EQ (group.getButton (-1), nullptr);
    EXPECT_EQ (group.getButton (4), nullptr);
}

TEST (SlotButtonGroup, LayoutsPlaceButtonsWithOnePixelGaps)
{
    struct Case { SlotButtonGroup::Layout layout; int w, h; Places expected; };
    // Gaps come off before the division: 43 high in four rows is (43 - 3) / 4 = 10. In twoRows and
    // oneOverThree the last place takes the rest: 20 high gives 9 and 10, and 100 wide gives 32,
    // 32 and 34. twoByTwo leaves a spare pixel unused, so 21 and 22 give the same places. At 2
    // high the rows have no height, and the last one stops at the bottom edge instead of starting
    // at 3.
    const Case cases[] = {
        { SlotButtonGroup::twoRows, 30, 21, { { 0, 0, 30, 10 }, { 0, 11, 30, 10 } } },
        { SlotButtonGroup::twoRows, 30, 20, { { 0, 0, 30, 9 }, { 0, 10, 30, 10 } } },
        { SlotButtonGroup::fourRows, 30, 43, { { 0, 0, 30, 10 }, { 0, 11, 30, 10 }, { 0, 22, 30, 10 }, { 0, 33, 30, 10 } } },
        { SlotButtonGroup::fourRows, 30, 2, { { 0, 0, 30, 0 }, { 0, 1, 30, 0 }, { 0, 2, 30, 0 }, { 0, 2, 30, 0 } } },
        { SlotButtonGroup::twoColumns, 21, 15, { { 0, 0, 10, 15 }, { 11, 0, 10, 15 } } },
        { SlotButtonGroup::twoByTwo, 21, 21, { { 0, 0, 10, 10 }, { 11, 0, 10, 10 }, { 0, 11, 10, 10 }, { 11, 11, 10, 10 } } },
        { SlotButtonGroup::twoByTwo, 22, 22, { { 0, 0, 10, 10 }, { 11, 0, 10, 10 }, { 0, 11, 10, 10 }, { 11, 11, 10, 10 } } },
        { SlotButtonGroup::oneOverThree, 100, 41,
          { { 0, 0, 100, 20 }, { 0, 21, 32, 20 }, { 33, 21, 32, 20 }, { 66, 21, 34, 20 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (places (c.layout, c.w, c.h), c.expected) << "layout " << (int) c.layout << " at " << c.w << " x " << c.h;
}

TEST (SlotButtonGroup, ResizedPlacesTheButtonsAndSkipsMissingOnes)
{
    // The layout has four places but there are three labels, so the last place has no button to
    // receive it.
    SlotButtonGroup group (SlotButtonGroup::oneOverThree, { "Sync", "1/4", "1/8" });
    group.setBounds (10, 10, 100, 41);
    EXPECT_EQ (group.getButton (0)->getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (group.getButton (2)->getBounds(), juce::Rectangle<int> (33, 21, 32, 20));
}

TEST (SlotButton, FontShrinksLineByLineUntilEveryLineFits)
{
    // A two-line label in a roomy box: the height of half the box.
    EXPECT_FLOAT_EQ (SlotButton::fitFontHeight ("Two\nWords", 200.0f, 40.0f), 38.0f / 2.0f * 0.85f);
    EXPECT_FLOAT_EQ (SlotButton::fitFontHeight ("Go", 200.0f, 20.0f), 18.0f * 0.85f);

    // A narrow box: every line fits the width less 4 at the height found.
    const auto f = SlotButton::fitFontHeight ("Two\nLonger words", 40.0f, 40.0f);
    // 16.15 is what the height alone allows, (40 - 2) / 2 * 0.85, so a smaller result shows that
    // the width decided.
    EXPECT_LT (f, 16.15f);
    for (const auto* line : { "Two", "Longer words" })
        EXPECT_LE (ControlFont::plain (f).getStringWidthFloat (line), 36.0f + 0.05f) << line;

    // Never below 6.
    EXPECT_FLOAT_EQ (SlotButton::fitFontHeight ("A very long caption indeed", 10.0f, 40.0f), 6.0f);
}

TEST (SlotButton, InfoModeShowsHelpTitledWithTheLabelRunTogether)
{
    testsupport::InfoModeOn info;
    SlotButton button ("Two\nWords");
    info.place (button, { 10, 10, 40, 30 });
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    // Without help it clicks as usual.
    testsupport::click (button, { 5.0f, 5.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (info.panel.isVisible());

    // Help text is what makes info mode take the click: the count stays at 1 and the panel opens
    // on this button.
    button.infoText = "Switches both.";
    testsupport::click (button, { 5.0f, 5.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (info.showsHelp ("TwoWords"));
    EXPECT_EQ (info.panel.getAnchor(), &button);
}

} // namespace SlotButtonTests
