// The looper strip needs no display, so these run with the headless tests and
// under both sanitizer scripts.
#include <gtest/gtest.h>
#include "editor/MagnetLooper.h"
#include "engine/MagnetData.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

#include <cmath>
#include <limits>
#include <vector>

namespace LoopStripTests
{

using testsupport::mouseEvent;
using LoopStrip = MagnetLooper::LoopStrip;

namespace
{
constexpr juce::uint32 background = LoopStrip::backgroundColour;

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()); }
} // namespace

class LoopStripTest : public ::testing::Test
{
protected:
    LoopStripTest()
    {
        strip.setBounds (0, 0, 200, 40);
        // No display here: the put-back is watched, not done.
        strip.putPointer = [this] (juce::MouseInputSource, juce::Point<float> at) { putBack.push_back (at); };
    }

    void press (float x, float y = 20.0f)
    {
        down = { x, y };
        strip.mouseDown (mouseEvent (strip, down, down));
    }
    void dragTo (float x, float y) { strip.mouseDrag (mouseEvent (strip, { x, y }, down, testsupport::leftButton, 1, true)); }
    void release() { strip.mouseUp (mouseEvent (strip, down, down)); }

    void activate (float start, float end) { strip.region = { start, end, true }; }

    LoopStrip strip;
    juce::Point<float> down;
    std::vector<juce::Point<float>> putBack;
};

TEST_F (LoopStripTest, PixelsMapThroughTheZoomedView)
{
    const struct { float zoom, centre, px, expected; } cases[] = {
        { 2.0f, 0.5f, 0.0f, 0.25f }, { 2.0f, 0.5f, 200.0f, 0.75f }, { 2.0f, 0.5f, 100.0f, 0.5f },
        { 1.0f, 0.5f, 50.0f, 0.25f }, { 4.0f, 0.125f, 0.0f, 0.0f },  { 4.0f, 0.125f, 200.0f, 0.25f },
    };
    for (const auto& c : cases)
    {
        strip.zoom = c.zoom;
        strip.viewCentre = c.centre;
        EXPECT_NEAR (strip.fractionAt (c.px), c.expected, 0.02f) << c.zoom << " " << c.px;
        EXPECT_NEAR (strip.viewOf (strip.fractionAt (c.px)) * 200.0f, c.px, 0.01f);
    }
}

// The pointer is put back at the press height after every step, so each event's movement counts
// from there: the events below stand where the hand took the pointer from the press height.
TEST_F (LoopStripTest, VerticalDragsZoomWithinOneToThirtyTwo)
{
    const struct { float zoom; std::vector<float> moves; float expected; } cases[] = {
        { 4.0f, { -100.0f }, 2.0f },
        { 1.0f, { -100.0f }, 1.0f },
        { 1.0f, { 500.0f }, 32.0f },
        { 4.0f, { -50.0f, -50.0f }, 2.0f },
        { 1.0f, { 50.0f, 100.0f, -50.0f }, 2.0f },
        { 32.0f, std::vector<float> (25, -20.0f), 1.0f },     // far past the height of any screen
    };
    for (const auto& c : cases)
    {
        strip.zoom = c.zoom;
        strip.viewCentre = 0.5f;
        press (100.0f);
        for (const float dy : c.moves)
            dragTo (100.0f, 20.0f + dy);
        EXPECT_NEAR (strip.zoom, c.expected, 1.0e-4f) << c.zoom << ", " << c.moves.size() << " moves";
        EXPECT_EQ (strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
        release();
        EXPECT_NE (strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    }

    // The view centre stays where the zoomed view still covers the recording.
    strip.zoom = 4.0f;
    strip.viewCentre = 0.1f;
    press (100.0f);
    dragTo (100.0f, 20.0f - 100.0f);
    EXPECT_NEAR (strip.viewCentre, 0.25f, 1.0e-6f);
    release();
}

TEST_F (LoopStripTest, EveryVerticalStepPutsThePointerBackAtThePressHeight)
{
    strip.setTopLeftPosition (30, 50);      // the put-back is in screen coordinates
    strip.zoom = 2.0f;
    press (100.0f, 20.0f);
    dragTo (130.0f, 50.0f);
    dragTo (130.0f, 20.0f);                 // where the put-back took it: no movement, nothing put back
    dragTo (140.0f, 20.2f);                 // within the press height's screen row
    dragTo (90.0f, -10.0f);
    const std::vector<juce::Point<float>> expected { { 160.0f, 70.0f }, { 120.0f, 70.0f } };
    EXPECT_EQ (putBack, expected);
    EXPECT_NEAR (strip.zoom, 2.0f, 1.0e-5f) << "30 px down, then 30 px up";
    release();
    EXPECT_EQ (putBack.size(), expected.size()) << "the release puts nothing back";
}

TEST_F (LoopStripTest, EdgeAndBodyDragsKeepTheRegionInsideTheRecording)
{
    const struct { float pressX, dragX, start, end; } cases[] = {
        { 120.0f, 40.0f, 0.4f, 0.41f },    // end edge stops at start + 0.01
        { 80.0f, 190.0f, 0.59f, 0.6f },    // start edge stops at end - 0.01
        { 100.0f, 260.0f, 0.8f, 1.0f },    // body clamps at the end
        { 100.0f, -90.0f, 0.0f, 0.2f },    // and at the start
        { 100.0f, 120.0f, 0.5f, 0.7f },
    };
    for (const auto& c : cases)
    {
        activate (0.4f, 0.6f);
        strip.pillMoved = false;
        press (c.pressX);
        dragTo (c.dragX, 20.0f);
        release();
        EXPECT_NEAR (strip.region.start, c.start, 1.0e-5f) << c.pressX << " -> " << c.dragX;
        EXPECT_NEAR (strip.region.end, c.end, 1.0e-5f) << c.pressX << " -> " << c.dragX;
        EXPECT_TRUE (strip.region.active);
        EXPECT_TRUE (strip.pillMoved);
    }
}

TEST_F (LoopStripTest, ATinyRegionGoesAfterADragAndADoubleClickRemovesOne)
{
    // A restore can leave a region shorter than any drag makes; zoomed in, its body can be held.
    activate (0.5f, 0.504f);
    strip.zoom = LoopStrip::maxZoom;
    strip.viewCentre = 0.5f;
    press (112.8f);
    dragTo (90.0f, 20.0f);
    release();
    EXPECT_NEAR (strip.region.end - strip.region.start, 0.004f, 1.0e-5f);
    EXPECT_FALSE (strip.region.active);
    strip.zoom = LoopStrip::minZoom;

    activate (0.2f, 0.4f);
    strip.mouseDoubleClick (mouseEvent (strip, { 150.0f, 20.0f }, { 150.0f, 20.0f }, testsupport::leftButton, 2));
    EXPECT_TRUE (strip.region.active) << "outside the region";
    strip.mouseDoubleClick (mouseEvent (strip, { 60.0f, 20.0f }, { 60.0f, 20.0f }, testsupport::leftButton, 2));
    EXPECT_FALSE (strip.region.active);
}

TEST_F (LoopStripTest, AStripWithoutWidthIgnoresTheMouse)
{
    strip.setBounds (0, 0, 0, 40);
    activate (0.2f, 0.4f);
    strip.zoom = 2.0f;
    press (0.0f);
    dragTo (0.0f, 300.0f);
    release();
    EXPECT_EQ (strip.zoom, 2.0f);
    EXPECT_TRUE (strip.region.active);
}

TEST_F (LoopStripTest, PlaybackStartsOnTheLastBarLengthOfTheRecording)
{
    const struct { int frames, bars; float start; int playhead; } cases[] = {
        { 1024, 16, 0.75f, 256 }, { 1024, 64, 0.0f, 1023 }, { 1024, 0, 0.0f, 1023 },
        { 1024, 1, 1.0f - 1.0f / 64.0f, 16 }, { 1, 16, 0.75f, 1 },
    };
    for (const auto& c : cases)
    {
        strip.frameCount = c.frames;
        strip.pillMoved = true;
        strip.startPlayback (c.bars);
        EXPECT_NEAR (strip.region.start, c.start, 1.0e-6f) << c.bars;
        EXPECT_EQ (strip.region.end, 1.0f);
        EXPECT_TRUE (strip.region.active);
        EXPECT_EQ (strip.playheadLength, c.playhead) << c.bars;
        EXPECT_EQ (strip.playheadRegion, 0);
        EXPECT_TRUE (strip.playing);
        EXPECT_FALSE (strip.pillMoved);
    }

    strip.resumeRecording();
    EXPECT_EQ (strip.playheadRegion, -1);
    EXPECT_TRUE (strip.recording);
    EXPECT_FALSE (strip.playing);
}

TEST_F (LoopStripTest, ABarLengthRefitsTheRegionOnlyWhilePlaying)
{
    EXPECT_FALSE (strip.fitToBarLength (16));

    strip.frameCount = 1024;
    strip.startPlayback (64);
    ASSERT_TRUE (strip.fitToBarLength (16));
    EXPECT_NEAR (strip.region.start, 0.75f, 1.0e-6f);
    EXPECT_EQ (strip.region.end, 1.0f);

    strip.region = { 0.2f, 0.9f, true };
    strip.pillMoved = true;
    ASSERT_TRUE (strip.fitToBarLength (16));
    EXPECT_NEAR (strip.region.start, 0.2f, 1.0e-6f);
    EXPECT_NEAR (strip.region.end, 0.45f, 1.0e-6f);

    strip.region = { 0.9f, 1.0f, true };
    ASSERT_TRUE (strip.fitToBarLength (32));
    EXPECT_NEAR (strip.region.start, 0.5f, 1.0e-6f) << "a moved region near the end keeps its length";
    EXPECT_EQ (strip.region.end, 1.0f);
}

//==============================================================================
class LoopStripPaint : public ::testing::Test
{
protected:
    // Magnet m's trace: a slow sine around a height of its own, newest frame last.
    void record (int frames, int magnetCount)
    {
        for (int f = 0; f < frames; ++f)
        {
            auto& frame = strip.history[(size_t) (strip.historyHead % LoopStrip::historyCapacity)];
            for (int m = 0; m < magnetCount; ++m)
                frame[(size_t) m] = { 0.5f, 0.15f + 0.15f * (float) m + 0.08f * std::sin ((float) f * 0.05f + (float) m),
                                      m == 0 ? 0.0f : 1.0f, true };
            strip.historyHead = (strip.historyHead + 1) % LoopStrip::historyCapacity;
            strip.frameCount = std::min (strip.frameCount + 1, LoopStrip::historyCapacity);
        }
        strip.dirty = true;
    }

    juce::Image paint (const juce::String& name)
    {
        if (strip.getWidth() < 1 || strip.getHeight() < 1)
        {
            juce::Image image (juce::Image::ARGB, 4, 4, true);
            juce::Graphics g (image);
            strip.paint (g);
            return image;
        }
        return testsupport::renderAndSave (strip, name);
    }

    // The strip playing magnet 0's capture from the processor's ring, its heights as set in ringY.
    juce::Image paintPlayingCapture (const juce::String& name)
    {
        magnets[0].exists = true;
        captured[0] = true;
        strip.setBounds (0, 0, 200, 52);
        strip.source = { ringY.data(), magnets.data(), captured.data(), 2000, 1000 };
        strip.samplesPerFourBars = 2000;
        strip.playing = true;
        strip.dirty = true;
        return paint (name);
    }

    LoopStrip strip;
    std::vector<float> ringY = std::vector<float> ((size_t) LoopStrip::numMagnets * LoopStrip::bufferCapacity, 0.5f);
    std::array<MagnetData, LoopStrip::numMagnets> magnets;
    std::array<handover::Relaxed<bool>, LoopStrip::numMagnets> captured {};
};

TEST_F (LoopStripPaint, EmptyWrappedAndNarrowStripsPaintSafely)
{
    strip.setBounds (0, 0, 120, 30);
    const auto empty = paint ("loop_strip_empty");
    EXPECT_TRUE (testsupport::sameColour (empty.getPixelAt (60, 15), juce::Colour (background)));
    EXPECT_FALSE (strip.dirty);

    // The head at 0 with a full history: the newest frame is the last of the ring.
    record (LoopStrip::historyCapacity, 2);
    ASSERT_EQ (strip.historyHead, 0);
    paint ("loop_strip_head_zero");
    record (5, 2);
    strip.zoom = 8.0f;
    strip.viewCentre = 0.95f;
    paint ("loop_strip_wrapped");

    for (const int width : { 0, 1, 2 })
    {
        strip.setBounds (0, 0, width, 30);
        strip.dirty = true;
        paint ("loop_strip_narrow");
    }
}

// The processor's ring read backwards from the capture end, across the ring's start.
TEST_F (LoopStripPaint, APlayingCaptureDrawsFromTheRingAcrossItsStart)
{
    magnets[0].polarity = 0.0f;
    for (int k = 0; k < LoopStrip::bufferCapacity; ++k)
        ringY[(size_t) k] = k < 1000 ? 0.8f : 0.2f;   // the newest thousand samples low, the older ones high
    const auto image = paintPlayingCapture ("loop_strip_ring");

    const int oldRow = (int) (1.0f + 50.0f * 0.2f), newRow = (int) (1.0f + 50.0f * 0.8f);
    EXPECT_GT (image.getPixelAt (20, oldRow).getBlue(), 150) << testsupport::describe (image.getPixelAt (20, oldRow));
    EXPECT_GT (image.getPixelAt (180, newRow).getBlue(), 150) << testsupport::describe (image.getPixelAt (180, newRow));
    EXPECT_TRUE (testsupport::sameColour (image.getPixelAt (180, oldRow), juce::Colour (background), 3));
}

// Heights that are no number, which a damaged recording may hold, are drawn mid-strip: the trace
// runs along the middle row, and never from a row far outside the strip to it.
TEST_F (LoopStripPaint, HeightsThatAreNoNumbersAreDrawnMidStrip)
{
    for (int k = 1; k < LoopStrip::bufferCapacity; k += 2)
        ringY[(size_t) k] = std::numeric_limits<float>::quiet_NaN();
    const auto image = paintPlayingCapture ("loop_strip_not_a_number");

    // Inside the frame and its corner mark.
    const int middle = (int) (1.0f + 50.0f * 0.5f), inset = 4;
    int traced = 0, aboveTheTrace = 0;
    for (int x = inset; x < strip.getWidth() - inset; ++x)
    {
        traced += testsupport::sameColour (image.getPixelAt (x, middle), juce::Colour (background), 3) ? 0 : 1;
        for (int y = inset; y < middle - 1; ++y)
            aboveTheTrace += testsupport::sameColour (image.getPixelAt (x, y), juce::Colour (background), 3) ? 0 : 1;
    }
    EXPECT_GT (traced, strip.getWidth() / 2);
    EXPECT_EQ (aboveTheTrace, 0);
}

TEST_F (LoopStripPaint, TwoMovingMagnetsAndARegion)
{
    strip.setBounds (0, 0, 400, 60);
    record (600, 2);
    strip.region = { 0.25f, 0.5f, true };
    const auto image = paint ("loop_strip_region");

    // Below the traces: lighter inside the region than outside it.
    const int row = 54;
    const auto inside = image.getPixelAt (150, row), outside = image.getPixelAt (300, row);
    EXPECT_GT (brightness (inside), brightness (outside) + 20.0f) << testsupport::describe (inside);
    EXPECT_TRUE (testsupport::sameColour (outside, juce::Colour (background), 3)) << testsupport::describe (outside);
    EXPECT_TRUE (testsupport::sameColour (image.getPixelAt (80, row), juce::Colour (background), 3)) << "left of the region";
    EXPECT_GT (brightness (image.getPixelAt (150, 2)), brightness (image.getPixelAt (300, 2)) + 20.0f) << "region top";
}

} // namespace LoopStripTests
