/*
 * Checks a bar display that writes step values straight into the cells of a sequencer engine. A
 * static layout turns the step count and swing into edges; a press or drag then finds its step
 * from x and its value from y, writes the cell and reports the change. A right click opens the
 * colour pop-up instead, and info mode turns a press into help. The fixture records the reports,
 * so the tests can compare them with what the engine holds.
 */
#include <gtest/gtest.h>
#include "controls/ColourPopupTestFixture.h"
#include "controls/StepSeqDisplay.h"
#include "engine/StepSeqEngine.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

namespace StepSeqDisplayTests
{

namespace
{
// A display on a sequencer engine's sixteen cells.
class StepDisplay : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        // The base class goes first: it prepares the catching of pop-ups that the colour tests
        // below rely on.
        CaughtColourPopup::SetUp();
        display.setSize (300, 80);
        display.steps = engine.stepValueCells();
        display.onStepChanged = [this] (int step, float value) { changes.emplace_back (step, value); };
    }

    // The engine stands before the display, which keeps a pointer into its cells, so the display
    // is destroyed first.
    StepSeqEngine engine;
    StepSeqDisplay display;
    std::vector<std::pair<int, float>> changes;
};
} // namespace

TEST (StepSeqLayout, SwingMakesEvenStepsLongAndOddStepsShort)
{
    const auto swung = StepSeqDisplay::layoutFor (0.0f, 320.0f, 16, 1.0f);
    ASSERT_EQ (swung.count, 16);
    // An even step is 1 + swing / 2 times the plain width and an odd one 1 - swing / 2: with 320 /
    // 16 = 20 and full swing, 30 and 10.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (swung.edges[(size_t) i + 1] - swung.edges[(size_t) i], i % 2 == 0 ? 30.0f : 10.0f) << i;

    const auto odd = StepSeqDisplay::layoutFor (0.0f, 300.0f, 3, 0.5f);
    ASSERT_EQ (odd.count, 3);
    // With an odd count the last long step has no short partner, so 125 + 75 + 125 ends at 325,
    // past the width of 300.
    EXPECT_EQ ((std::vector<float> (odd.edges.begin(), odd.edges.begin() + 4)),
               (std::vector<float> { 0.0f, 125.0f, 200.0f, 325.0f }));

    struct Case { int stepCount, shown; };
    // The count is held between 1 and 16, and without swing the last edge is the start plus the
    // width, 10 + 300.
    for (const auto c : { Case { 0, 1 }, Case { -3, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 16, 16 }, Case { 40, 16 } })
    {
        const auto layout = StepSeqDisplay::layoutFor (10.0f, 300.0f, c.stepCount, 0.0f);
        EXPECT_EQ (layout.count, c.shown) << c.stepCount;
        EXPECT_FLOAT_EQ (layout.edges[(size_t) layout.count], 310.0f) << c.stepCount;
    }
}

TEST_F (StepDisplay, PressesAndDragsPaintTheStepUnderThePointer)
{
    // These settings give the edges 0, 125, 200 and 325 on a display 300 wide, so x 290 and 299
    // lie in step 2 and 124.9 is still in step 0. The value is 1 - y / 80, so y 60 gives 0.25. An
    // x left of the display counts as step 0.
    display.stepCount = 3;
    display.swing = 0.5f;

    testsupport::click (display, { 290.0f, 0.0f });
    testsupport::click (display, { 299.0f, 40.0f });
    testsupport::click (display, { 124.9f, 80.0f });
    testsupport::click (display, { -20.0f, 60.0f });
    // Four clicks make four reports, so the release adds none. The size is asserted because the
    // lines below index into the list.
    ASSERT_EQ (changes.size(), 4u);
    EXPECT_EQ (changes[0], (std::pair<int, float> { 2, 1.0f }));
    EXPECT_EQ (changes[1], (std::pair<int, float> { 2, 0.5f }));
    EXPECT_EQ (changes[2], (std::pair<int, float> { 0, 0.0f }));
    EXPECT_EQ (changes[3], (std::pair<int, float> { 0, 0.25f }));
    EXPECT_FLOAT_EQ (engine.getStepValue (2), 0.5f);
    EXPECT_FLOAT_EQ (engine.getStepValue (0), 0.25f);

    // A drag draws across the row; below the display is 0, above it 1.
    changes.clear();
    testsupport::MouseGesture (display, { 130.0f, 40.0f }).dragTo ({ 150.0f, 500.0f }).dragTo ({ 250.0f, -100.0f }).release();
    // The press reports once and each move once; the first move stays in step 1, the second
    // reaches step 2.
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes[1], (std::pair<int, float> { 1, 0.0f }));
    EXPECT_EQ (changes[2], (std::pair<int, float> { 2, 1.0f }));
    EXPECT_FLOAT_EQ (engine.getStepValue (1), 0.0f);
}

TEST_F (StepDisplay, WithoutStepsNothingIsPainted)
{
    display.steps = nullptr;
    testsupport::click (display, { 50.0f, 10.0f });
    testsupport::MouseGesture (display, { 50.0f, 10.0f }).dragTo ({ 60.0f, 20.0f }).release();
    EXPECT_TRUE (changes.empty());
    for (int i = 0; i < StepSeqEngine::maxSteps; ++i)
        EXPECT_FLOAT_EQ (engine.getStepValue (i), StepSeqEngine::defaultStepValue);

    // The colour pop-up still opens.
    testsupport::click (display, { 50.0f, 10.0f }, testsupport::rightButton);
    // One launch for the whole test also shows that the left clicks before it opened nothing.
    EXPECT_EQ (launches, 1);
}

TEST_F (StepDisplay, IndividualColourRecoloursBarsAndHighlight)
{
    int reported = 0;
    std::vector<juce::Colour> grouped;
    // A colour group is set, yet the panel opens in individual mode, so the pick must recolour
    // this display and leave the group callback uncalled.
    display.colourGroup = "StepSeq1";
    display.onGroupColour = [&grouped] (juce::Colour c) { grouped.push_back (c); };
    display.onColourChanged = [&reported] { ++reported; };

    testsupport::click (display, { 50.0f, 10.0f }, testsupport::rightButton);
    EXPECT_TRUE (changes.empty());
    auto* panel = opened<GroupColourPickerPanel>();
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (panel->isGroupMode());
    pick (panel->getSelector(), juce::Colours::green);
    EXPECT_EQ (display.barColour, juce::Colours::green);
    // The highlight is derived from the picked colour, so one pick changes both.
    EXPECT_EQ (display.currentColour, juce::Colours::green.brighter (0.5f));
    EXPECT_TRUE (grouped.empty());
    EXPECT_EQ (reported, 1);
}

TEST_F (StepDisplay, InfoModeShowsHelpInsteadOfPainting)
{
    testsupport::InfoModeOn info;
    info.place (display, { 100, 100, 300, 80 });
    display.infoText = "Draw the step values.";
    testsupport::click (display, { 50.0f, 10.0f });
    // The test sets only the help text; the title comes from the display itself.
    EXPECT_TRUE (info.showsHelp ("Sequencer Bars"));
    EXPECT_TRUE (changes.empty());

    // A press and a drag paint nothing either.
    testsupport::MouseGesture (display, { 50.0f, 10.0f }).dragTo ({ 120.0f, 40.0f }).release();
    EXPECT_TRUE (changes.empty());
}

} // namespace StepSeqDisplayTests
