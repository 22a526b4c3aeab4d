/*
 * Paints the waveform screen into images and compares single pixels with the colours or brightness
 * expected there. Three plain tests check the colour and sampling functions on their own. The
 * fixture tests write traces, magnet records and view values straight into the screen and the
 * processor, paint, and probe the result. Traces put in by hand skip the display buffers and the
 * timer, so no audio has to run first. With zoom Y off, a trace value v is expected at y 101.5 -
 * 100 * v, so 0.5 lies at 51.5.
 */
#include "WaveformScreenFixture.h"
#include "controls/MagnetNumberButton.h"
#include "editor/MagnetColours.h"
#include "support/Render.h"

namespace WaveformScreenPaintTests
{

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::sameColour;

namespace
{
constexpr juce::uint32 background = WaveformScreen::backgroundColour;
constexpr juce::uint32 green = WaveformScreen::defaultTraceColour;

// Unweighted channel sum, 0 to 765, with alpha left out. It ranks two pixels and does not measure
// perceived lightness.
float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()); }
} // namespace

// 0.47 is still pure white, so the neutral zone reaches at least 0.03 below the middle. 0.8 and
// 0.2 both lie 0.3 from 0.5 and share one blend weight, 0.324777, well under the 0.6 that a
// straight line from the middle to the end would give.
TEST (WaveformScreenColours, PolarityBlendsFromWhiteOutsideTheNeutralZone)
{
    const auto blue = juce::Colour (0xFF42A5F5), red = juce::Colour (0xFFFF5252);
    const struct { float polarity; juce::Colour expected; } cases[] = {
        { 0.5f, juce::Colours::white },
        { 0.47f, juce::Colours::white },
        { 0.0f, blue },
        { 1.0f, red },
        { 0.8f, juce::Colours::white.interpolatedWith (red, 0.324777f) },
        { 0.2f, juce::Colours::white.interpolatedWith (blue, 0.324777f) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (sameColour (MagnetColours::polarity (c.polarity, blue, red), c.expected, 1))
            << c.polarity << ": " << describe (MagnetColours::polarity (c.polarity, blue, red));
}

// The polarity is passed in, not taken from the record. Both custom colours are stored before the
// flag is set, which shows that the flag alone switches away from the global blue. The middle
// stays white with custom colours too.
TEST (WaveformScreenColours, TheOwnColourFlagUsesTheRecordsColours)
{
    MagnetData record;
    record.colourLow = 0xFF00FF00u;
    record.colourHigh = 0xFFFFFF00u;
    EXPECT_EQ (WaveformScreen::magnetColour (record, 0.0f), MagnetNumberButton::globalBlue);

    record.ownColours = true;
    EXPECT_EQ (WaveformScreen::magnetColour (record, 0.0f), juce::Colour (0xFF00FF00));
    EXPECT_EQ (WaveformScreen::magnetColour (record, 1.0f), juce::Colour (0xFFFFFF00));
    EXPECT_EQ (WaveformScreen::magnetColour (record, 0.5f), juce::Colours::white);
}

// The position is t * (n - 1): for five samples t = 0.3 gives 1.2, a fifth of the way from 1.0 to
// -1.0, hence 0.6. A t outside 0 to 1 takes the nearest end, and a single sample is the answer for
// its t of 0.7.
TEST (WaveformScreenTraceSampling, InterpolatesAndHoldsTheEnds)
{
    const float samples[] = { 0.0f, 1.0f, -1.0f, 0.5f, 0.25f };
    const struct { int n; float t, expected; } cases[] = {
        { 5, 0.0f, 0.0f },  { 5, 0.125f, 0.5f }, { 5, 0.3f, 0.6f },  { 5, 1.0f, 0.25f },
        { 5, 1.7f, 0.25f }, { 5, -0.4f, 0.0f },  { 2, 0.5f, 0.5f },  { 1, 0.7f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (WaveformScreen::sampleAt (samples, c.n, c.t), c.expected, 1.0e-5f) << c.n << " at " << c.t;
}

//==============================================================================
class WaveformScreenPaint : public WaveformScreenFixture
{
protected:
    // Stands in for a delivery by the timer. The count must not exceed the length of the sample
    // array, since fill_n does not check it; samples past the count keep their old values.
    static void fill (WaveformScreen::Trace& trace, float value, int count = 512)
    {
        std::fill_n (trace.samples.begin(), count, value);
        trace.count = count;
    }

    // The name goes to the saved image, so two paints in one test need different names to keep
    // both.
    juce::Image paint (const juce::String& name) { return testsupport::renderAndSave (screen, name); }
};

// With no samples the paint must leave the timing alone. paintTimeUs is static and keeps its value
// from one test to the next, so a known 1234 is written first and has to survive both paints.
TEST_F (WaveformScreenPaint, BeforeTheFirstBlockOnlyTheBackgroundAndAMidline)
{
    WaveformScreen::paintTimeUs = 1234.0f;
    const auto image = paint ("waveform_empty");
    EXPECT_TRUE (sameColour (pixelAt (image, { 201, 101 }), juce::Colour (0xFF1A1A3E))) << describe (pixelAt (image, { 201, 101 }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 20, 20 }), juce::Colour (background)));
    EXPECT_TRUE (sameColour (pixelAt (image, { 201, 0 }), juce::Colour (background))) << "no border";
    EXPECT_EQ (WaveformScreen::paintTimeUs, 1234.0f);

    // Frozen without a trace still counts as empty: the middle row gets brighter well away from
    // the centre, but no paint time is recorded.
    screen.frozen = true;
    const auto frozen = paint ("waveform_empty_frozen");
    const auto row = pixelAt (frozen, { 30, 101 });
    EXPECT_GT (brightness (row), brightness (pixelAt (image, { 30, 101 }))) << describe (row);
    EXPECT_EQ (WaveformScreen::paintTimeUs, 1234.0f);
}

// Setting the time to -1 first means that a value of 0 or more can only have been written by this
// paint. The middle row is back to plain background, so the midline belongs to the empty screen.
TEST_F (WaveformScreenPaint, ATraceIsDrawnInTheTraceColourWithABorder)
{
    fill (screen.mainTrace, 0.5f);
    WaveformScreen::paintTimeUs = -1.0f;
    const auto image = paint ("waveform_constant_trace");
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 51.5f }), juce::Colour (green), 8)) << describe (pixelAt (image, { 200, 51.5f }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 101 }), juce::Colour (background)));
    EXPECT_TRUE (sameColour (pixelAt (image, { 201, 0 }), juce::Colour (WaveformScreen::borderColour), 40))
        << describe (pixelAt (image, { 201, 0 }));
    EXPECT_GE (WaveformScreen::paintTimeUs, 0.0f);
}

// Zoom X 0.5 puts the focus edges at 81.5 and 321.5, which is 0.2 and 0.8 of the 400-pixel plot.
// They are probed at y 30, clear of the traces at 51.5 and 151.5. x 40 lies outside the focus and
// x 200 inside it.
TEST_F (WaveformScreenPaint, ZoomXShowsTheSecondaryTraceOutsideTheFocus)
{
    fill (screen.mainTrace, 0.5f);
    fill (screen.secondTrace, -0.5f);
    processor.viewState[3] = 0.5f;   // zoom X
    const auto image = paint ("waveform_zoom_x");

    for (const float x : { 81.5f, 321.5f })
        EXPECT_TRUE (sameColour (pixelAt (image, { x, 30 }), juce::Colours::white, 8)) << x << ": " << describe (pixelAt (image, { x, 30 }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 40, 151.5f }), juce::Colour (WaveformScreen::contextTraceColour), 8))
        << describe (pixelAt (image, { 40, 151.5f }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 51.5f }), juce::Colour (green), 8)) << describe (pixelAt (image, { 200, 51.5f }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 40, 51.5f }), juce::Colour (background))) << "the main trace keeps to the focus";
}

// The first paint that finds the pause flag takes the snapshot, here with zoom off, so a paint has
// to come before the zoom changes. The pixel at 81.5 is where the live zoom then draws its focus
// edge. The paint after the flag is cleared drops the snapshot.
TEST_F (WaveformScreenPaint, PausedMagnetsKeepTheirPlaceWhileTheLiveZoomMoves)
{
    fill (screen.mainTrace, 0.0f);
    place (0, 0.3f, 0.25f);
    processor.flags.magnetsPaused = true;
    const auto before = paint ("waveform_paused");
    const auto nucleus = pixel (0.3f, 0.25f);
    ASSERT_TRUE (screen.pausedSnapshotValid);

    processor.viewState[3] = 0.5f;
    const auto after = paint ("waveform_paused_zoomed");
    EXPECT_TRUE (sameColour (pixelAt (after, nucleus), pixelAt (before, nucleus), 2)) << describe (pixelAt (after, nucleus));
    EXPECT_FALSE (sameColour (pixelAt (after, { 81.5f, 30 }), pixelAt (before, { 81.5f, 30 }), 8)) << "the trace did change";

    processor.flags.magnetsPaused = false;
    paint ("waveform_unpaused");
    EXPECT_FALSE (screen.pausedSnapshotValid);
}

// The trace is kept low, at y 151.5, so that it stays away from the badge in the top right corner.
TEST_F (WaveformScreenPaint, ThePlayBadgeShowsWhileTheLooperPlays)
{
    fill (screen.mainTrace, -0.5f);
    const auto idle = paint ("waveform_looper_idle");
    processor.looperPlaying = true;
    const auto playing = paint ("waveform_looper_playing");
    EXPECT_GT (brightness (pixelAt (playing, { 384, 10 })), brightness (pixelAt (idle, { 384, 10 })));
}

// A radius of 0.1 is 40 pixels of the 400-pixel plot, which gives the ring probes. Magnet 1 sits
// at x 389.5, so its copy is centred at -10.5, off the plot, and its ring shows at 29.5. The trace
// at y 21.5 crosses none of the probes.
TEST_F (WaveformScreenPaint, MagnetsInPolarityColourWithRingsAndWrappedCopies)
{
    fill (screen.mainTrace, 0.8f);
    place (0, 0.5f, 0.5f);
    record (0).polarity = 0.0f;
    place (1, 0.97f, 0.8f);
    record (1).polarity = 1.0f;
    record (1).muted = true;
    const auto image = paint ("waveform_magnets");

    const auto centre = pixel (0.5f, 0.5f);
    const auto nucleus = pixelAt (image, centre + juce::Point<float> (2.2f, 2.2f));
    EXPECT_TRUE (sameColour (nucleus, juce::Colour (0xFF42A5F5), 12)) << describe (nucleus);
    EXPECT_TRUE (sameColour (pixelAt (image, centre + juce::Point<float> (40.0f, 0.0f)), juce::Colour (0xFF42A5F5), 12))
        << "ring " << describe (pixelAt (image, centre + juce::Point<float> (40.0f, 0.0f)));

    // Magnet 1 rings red (muted) and its copy one plot width to the left shows at the left edge.
    const auto ring = pixel (0.97f, 0.8f) - juce::Point<float> (40.0f, 0.0f);
    EXPECT_TRUE (sameColour (pixelAt (image, ring), juce::Colour (WaveformScreen::mutedRingColour), 12)) << describe (pixelAt (image, ring));
    const auto copyRing = pixel (0.97f - 1.0f, 0.8f) + juce::Point<float> (40.0f, 0.0f);
    EXPECT_TRUE (sameColour (pixelAt (image, copyRing), juce::Colour (WaveformScreen::mutedRingColour), 12))
        << describe (pixelAt (image, copyRing));

    // About 28 pixels from the centre, between the nucleus and the 40-pixel ring, where the field
    // is drawn and selecting the magnet brightens it.
    const auto field = pixel (0.5f, 0.5f) + juce::Point<float> (20.0f, -20.0f);
    const auto unselected = pixelAt (image, field);
    screen.selectedMagnet = 0;
    const auto selected = pixelAt (paint ("waveform_magnet_selected"), field);
    EXPECT_GT (brightness (selected), brightness (unselected)) << describe (selected) << " vs " << describe (unselected);
}

// The band runs from y 41.5 to 161.5, leaving 40 pixels above it for amplitudes from 0.316 to 1.
// The value 0.9 is 0.1 short of the top out of that 0.684, about 5.8 pixels, and so lands near y
// 7.3.
TEST_F (WaveformScreenPaint, ZoomYDrawsTheBandAndWhatLiesOutsideIt)
{
    fill (screen.mainTrace, 0.9f);
    processor.viewZoomY = 0.5f;   // g = 3.16: amplitudes up to 0.316 fill the band
    const auto image = paint ("waveform_zoom_y");

    // 0.9 lies above the band: squeezed towards the top and drawn in the out-of-band red.
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 7.3f }), juce::Colour (WaveformScreen::outOfBandColour), 40))
        << describe (pixelAt (image, { 200, 7.3f }));
    // The band path holds it at the band's upper edge, in the trace colour.
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 41.5f }), juce::Colour (green), 40)) << describe (pixelAt (image, { 200, 41.5f }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 161.5f }), juce::Colours::white, 8)) << "lower band edge";
}

// The group traces lie at 51.5 and 151.5 in their own colours. The main trace at 0 is still
// expected in the default trace colour on the middle row, so the group display does not take it
// away.
TEST_F (WaveformScreenPaint, GroupTracesReplaceTheSingleTrace)
{
    fill (screen.mainTrace, 0.0f);
    fill (screen.group0Trace, 0.5f);
    fill (screen.group1Trace, -0.5f);
    processor.groupDisplayOn = true;
    const auto image = paint ("waveform_groups");
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 51.5f }), screen.group0Colour, 8)) << describe (pixelAt (image, { 200, 51.5f }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 151.5f }), screen.group1Colour, 8));
    EXPECT_TRUE (sameColour (pixelAt (image, { 200, 101.5f }), juce::Colour (green), 8));
}

} // namespace WaveformScreenPaintTests
