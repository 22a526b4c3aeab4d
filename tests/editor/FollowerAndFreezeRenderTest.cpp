/*
 * Sets public fields on the two components directly, paints them without an editor or processor,
 * and checks single pixels. The dot display is compared with the panel background colour, while
 * the freeze button is mostly compared with an earlier render of itself, so those checks need no
 * exact bar colour. State carries over within a test: the order of renders and assignments
 * matters.
 */
#include <gtest/gtest.h>
#include <atomic>
#include "editor/FreezeButton.h"
#include "editor/WaveFollowerDisplay.h"
#include "support/Render.h"

namespace FollowerAndFreezeRenderTests
{

// The wave follower's dot display and the Freeze toggle as they paint, read back
// from renders (written under renders/ for the eye) at pixels away from any text.

namespace
{
using testsupport::colourDistance;
using testsupport::render;

constexpr juce::uint32 panelBackground = 0xFF0A0A1E;
constexpr juce::uint32 freezeBlue = 0xFF42A5F5;

// Accepts a distance of up to 2, so slight rounding in blending still counts as background.
bool isBackground (juce::Colour c) { return colourDistance (c, juce::Colour (panelBackground)) <= 2; }
} // namespace

TEST (WaveFollowerDisplayRender, DotsSitAtTheirLevelsFromTheTopEdgeDownToTheBottomEdge)
{
    WaveFollowerDisplay display;
    display.setSize (20, 100);
    display.colour = juce::Colour (0xFF40FF40);

    // Fresh: both dots in the middle, the brighter smoothed dot over the raw one.
    auto fresh = testsupport::renderAndSave (display, "wave_follower_fresh");
    EXPECT_FALSE (isBackground (fresh.getPixelAt (10, 50)));
    EXPECT_TRUE (isBackground (fresh.getPixelAt (10, 44)));
    EXPECT_TRUE (isBackground (fresh.getPixelAt (10, 56)));
    EXPECT_TRUE (isBackground (fresh.getPixelAt (2, 50)));

    struct Case { float raw; int insideRow; int outsideRow; };
    // Level 1 belongs at the top and 0 at the bottom: in 100 rows, a raw value of 1 must paint row
    // 1 but leave row 5 clear, and 0 must paint row 98 but leave 94 clear.
    const Case cases[] { { 1.0f, 1, 5 }, { 0.0f, 98, 94 } };
    for (const auto& c : cases)
    {
        display.rawValue = c.raw;
        auto image = testsupport::renderAndSave (display, "wave_follower_raw_" + juce::String (c.raw, 1));
        EXPECT_FALSE (isBackground (image.getPixelAt (10, c.insideRow))) << c.raw;
        EXPECT_TRUE (isBackground (image.getPixelAt (10, c.outsideRow))) << c.raw;
        EXPECT_FALSE (isBackground (image.getPixelAt (10, 50))) << "the smoothed dot stays";
    }
}

TEST (WaveFollowerDisplayRender, AnActiveDisplayWashesOnPaintsOneToFiveAndTwelveToSeventeen)
{
    WaveFollowerDisplay display;
    display.setSize (20, 100);
    display.active = true;
    for (int paint = 1; paint <= 24; ++paint)
    {
        const auto image = render (display);
        // Integer division gives the phase: paints 1 to 5 yield 0 (washed), 6 to 11 yield 1
        // (plain), 12 to 17 yield 2 (washed). Each pass must render exactly once, since an extra
        // paint would shift the count.
        const bool washed = (paint / 6) % 2 == 0;
        EXPECT_EQ (! isBackground (image.getPixelAt (3, 25)), washed) << "paint " << paint;
        if (paint == 3)
            testsupport::writePng (image, "wave_follower_active_paint3");
    }
}

//==============================================================================
class FreezeButtonRender : public ::testing::Test
{
protected:
    FreezeButtonRender()
    {
        button.setSize (60, 20);
        // The button gets addresses, not values, so a test can change the atomics and see the
        // effect in the next render.
        button.progress = &progress;
        button.frozen = &frozen;
    }

    FreezeButton button;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> frozen { false };
};

TEST_F (FreezeButtonRender, TheProgressBarRisesFromTheBottomByWholePixels)
{
    const auto empty = render (button);

    // At 2% of a 20-pixel button the bar would be at most 0.4 pixels high, which must round to no
    // bar.
    progress = 0.02f;
    EXPECT_EQ (button.progressBarHeight(), 0);
    const auto tiny = testsupport::renderAndSave (button, "freeze_progress_0.02");
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ (tiny.getPixelAt (4, row), empty.getPixelAt (4, row)) << row;

    progress = 0.5f;
    EXPECT_EQ (button.progressBarHeight(), 9);
    const auto half = testsupport::renderAndSave (button, "freeze_progress_0.5");
    EXPECT_EQ (half.getPixelAt (4, 10), empty.getPixelAt (4, 10));
    for (int row = 11; row <= 17; ++row)
        EXPECT_GT (colourDistance (half.getPixelAt (4, row), empty.getPixelAt (4, row)), 10) << row;

    // The atomic still holds 0.5, so only the null pointer can make the bar vanish; row 15 was
    // inside it before.
    button.progress = nullptr;
    EXPECT_EQ (button.progressBarHeight(), 0);
    const auto none = render (button);
    EXPECT_EQ (none.getPixelAt (4, 15), empty.getPixelAt (4, 15));
}

TEST_F (FreezeButtonRender, TheBarShowsWhetherFrozenAndOnIsBlue)
{
    progress = 0.5f;
    button.setToggleState (true, juce::dontSendNotification);
    const auto recording = testsupport::renderAndSave (button, "freeze_on_recording");
    frozen = true;
    const auto playing = testsupport::renderAndSave (button, "freeze_on_playing");

    // Row 5 lies above the half-height bar and shows the toggle's fill; row 15 lies within the
    // bar, where only the frozen flag differs between the renders.
    EXPECT_EQ (recording.getPixelAt (4, 5), juce::Colour (freezeBlue));
    EXPECT_GT (colourDistance (recording.getPixelAt (4, 15), playing.getPixelAt (4, 15)), 20);

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (isBackground (render (button).getPixelAt (4, 5)));
}

} // namespace FollowerAndFreezeRenderTests
