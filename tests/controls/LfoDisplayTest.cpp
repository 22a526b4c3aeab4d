/*
 * Drives an LfoDisplay on its own and checks its waveform menu, its clicks, the preview animation
 * and what it paints. Live values reach the display through pointers to locals, so those locals
 * must still exist at each later tick or render. Ticks move the preview phase, while the blink
 * pattern moves with paints, so the number of tick and render calls matters. Painting is judged by
 * single pixels, at positions worked out from phase, output and depth.
 */
#include <gtest/gtest.h>
#include "controls/LfoDisplay.h"
#include "controls/ModArrowButton.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace LfoDisplayTests
{

using testsupport::pixelAt;
using testsupport::render;
using testsupport::sameColour;

namespace
{
// White dot pixels anywhere in an image.
int whitePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += sameColour (image.getPixelAt (x, y), juce::Colours::white, 8) ? 1 : 0;
    return count;
}
} // namespace

TEST (LfoDisplay, MenuResultsChooseTheWaveformAndCallBack)
{
    LfoDisplay display (0);
    std::vector<LfoWaveform> chosen;
    display.onWaveformChanged = [&chosen] (LfoWaveform w) { chosen.push_back (w); };

    // Menu results are one above the waveform index, result 1 giving waveform 0 and result 5
    // giving 4, because JUCE reports a dismissed menu as 0.
    for (int r = 1; r <= 5; ++r)
    {
        display.applyMenuResult (r);
        EXPECT_EQ (display.waveform, r - 1);
    }
    display.applyMenuResult (5);   // the same waveform again still calls back
    display.applyMenuResult (0);   // dismissed
    display.applyMenuResult (6);
    EXPECT_EQ (display.waveform, 4);
    EXPECT_EQ (chosen, (std::vector<LfoWaveform> { LfoWaveform::sine, LfoWaveform::triangle, LfoWaveform::saw,
                                                   LfoWaveform::square, LfoWaveform::sampleAndHold,
                                                   LfoWaveform::sampleAndHold }));
}

TEST (LfoDisplay, MenuListsTheFiveWaveformsWithTheCurrentOneTicked)
{
    // The argument is a waveform index, not an item ID: index 3 ticks the item with ID 4,
    // "Square".
    const auto menu = LfoDisplay::buildMenu (3);
    std::vector<juce::String> names;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, (int) names.size() + 1);
        EXPECT_EQ (item.isTicked, item.itemID == 4) << item.text;
        EXPECT_TRUE (item.isEnabled);
        names.push_back (item.text);
    }
    EXPECT_EQ (names, (std::vector<juce::String> { "Sine", "Triangle", "Saw", "Square", "S&H" }));
}

TEST (LfoDisplay, ClickLeftOfTheMenuZoneGoesToTheOwner)
{
    LfoDisplay display (0);
    display.setSize (120, 60);
    int clicks = 0;
    display.onClick = [&clicks] { ++clicks; };

    // The menu zone begins at 0.8 of the width, x 96 here, so x 95 lies one pixel outside it.
    testsupport::click (display, { 0.8f * 120.0f - 1.0f, 30.0f });
    EXPECT_EQ (clicks, 1);
    // The release counts wherever it happens.
    testsupport::MouseGesture (display, { 10.0f, 30.0f }).dragTo ({ -50.0f, 200.0f }).release();
    EXPECT_EQ (clicks, 2);
    // A right-click never clicks.
    testsupport::click (display, { 10.0f, 30.0f }, testsupport::rightButton);
    EXPECT_EQ (clicks, 2);
}

TEST (LfoDisplay, InfoModeShowsHelpAndNeverClicks)
{
    testsupport::InfoModeOn info;
    LfoDisplay display (0);
    info.place (display, { 100, 100, 120, 60 });
    int clicks = 0;
    display.onClick = [&clicks] { ++clicks; };

    testsupport::click (display, { 10.0f, 30.0f });
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (info.showsHelp ("LFO Assign"));   // no help text: nothing to show, still no click

    display.infoText = "Click to assign this LFO.";
    testsupport::click (display, { 10.0f, 30.0f });
    EXPECT_TRUE (info.showsHelp ("LFO Assign"));
    EXPECT_EQ (clicks, 0);
}

TEST (LfoDisplay, PreviewRunsAtTheSpeedKnobsRateWithoutALiveLfo)
{
    LfoDisplay display (0);
    display.tick();
    EXPECT_DOUBLE_EQ (display.previewPhase, 0.0);   // no speed: no animation

    const double speed = 1.0;
    display.speedValue = &speed;
    // A tick adds the rate divided by 30. Speed 1 adds 1/3, a rate of 10, and the third tick must
    // wrap to 0 instead of resting at 1. Speed 0 still creeps, adding 0.05 / 30.
    display.tick();
    EXPECT_NEAR (display.previewPhase, 1.0 / 3.0, 1e-12);
    display.tick();
    EXPECT_NEAR (display.previewPhase, 2.0 / 3.0, 1e-12);
    display.tick();
    EXPECT_NEAR (display.previewPhase, 0.0, 1e-12);

    const double slow = 0.0;
    display.speedValue = &slow;
    display.tick();
    EXPECT_NEAR (display.previewPhase, 0.05 / 30.0, 1e-12);

    // A running LFO moves the dot itself.
    const handover::Relaxed<float> phase { 0.5f };
    display.livePhase = &phase;
    display.tick();
    EXPECT_NEAR (display.previewPhase, 0.05 / 30.0, 1e-12);
}

TEST (LfoDisplay, BlinkOverlayShowsForFivePaintsThenAlternatesBySix)
{
    LfoDisplay display (0);
    display.setSize (120, 60);
    // Taken before blinking starts, because a render with blinking on would use up one of the
    // counted paints.
    const auto plain = pixelAt (render (display), { 30.0f, 52.0f });
    display.setBlinking (true);

    for (int paint = 1; paint <= 23; ++paint)
    {
        // The overlay is off for paints 6 to 11 and 18 to 23. The loop must render once per pass,
        // since an extra render would shift the pattern.
        const bool on = paint <= 5 || (paint >= 12 && paint <= 17);
        const auto pixel = pixelAt (render (display), { 30.0f, 52.0f });
        EXPECT_EQ (! sameColour (pixel, plain, 1), on) << "paint " << paint << " " << testsupport::describe (pixel);
    }

    display.setBlinking (false);
    EXPECT_EQ (display.blinkCounter, 0);
    EXPECT_TRUE (sameColour (pixelAt (render (display), { 30.0f, 52.0f }), plain, 0));
}

TEST (LfoDisplay, DotFollowsTheLivePhaseAndHidesAtZeroDepth)
{
    LfoDisplay display (0);
    display.setSize (120, 60);
    display.waveform = (int) LfoWaveform::saw;
    const handover::Relaxed<float> phase { 0.25f }, output { 0.25f };
    display.livePhase = &phase;
    display.liveOutput = &output;
    // Not const, because the display reads it through the pointer while painting: the assignments
    // below take effect at the next render.
    double depth = 0.5;
    display.depthValue = &depth;

    // x 4 + 0.25 x 112 = 32; the output 0.25 at depth 0.5 is 0.5 up: y 30 - 0.4 x 52 x 0.5 = 19.6.
    auto image = render (display);
    EXPECT_TRUE (sameColour (pixelAt (image, { 32.0f, 19.6f }), juce::Colours::white, 8));
    EXPECT_GT (whitePixels (image), 10);

    // A negative depth runs the dot backwards: 1 - 0.25 puts it at x 88.
    depth = -0.5;
    image = render (display);
    // The height stays 19.6, so the output is scaled by the size of the depth: dividing 0.25 by
    // -0.5 would put the dot below the centre, at 40.4.
    EXPECT_TRUE (sameColour (pixelAt (image, { 88.0f, 19.6f }), juce::Colours::white, 8));
    EXPECT_FALSE (sameColour (pixelAt (image, { 32.0f, 19.6f }), juce::Colours::white, 8));

    depth = 0.0;
    EXPECT_EQ (whitePixels (render (display)), 0);
}

TEST (LfoDisplay, DotWithoutALiveLfoSitsOnThePreviewCurve)
{
    LfoDisplay display (0);
    display.setSize (120, 60);
    display.waveform = (int) LfoWaveform::square;
    display.previewPhase = 0.75;   // square at 0.75 is -1: 0.4 x 52 below the centre

    const auto image = render (display);
    // x is 4 + 0.75 x 112 = 88 and y is 30 + 20.8 = 50.8. No depth is set here, and the dot still
    // shows.
    EXPECT_TRUE (sameColour (pixelAt (image, { 88.0f, 50.8f }), juce::Colours::white, 8))
        << testsupport::describe (pixelAt (image, { 88.0f, 50.8f }));
}

} // namespace LfoDisplayTests
