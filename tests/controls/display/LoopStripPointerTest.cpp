#include <gtest/gtest.h>
#include "editor/MagnetLooper.h"
#include "support/MouseEvents.h"

namespace LoopStripPointerTests
{

using testsupport::mouseEvent;

// The looper strip's zoom drag in a window on the display: JUCE's mouse source puts the real
// pointer back at the press height after every step, so the drag zooms on however far the hand
// goes, and each event's movement counts from the press height.
TEST (LoopStripPointer, TheZoomDragPutsTheRealPointerBackAtThePressHeight)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto pointerBefore = desktop.getMousePosition();

    MagnetLooper::LoopStrip strip;
    strip.setBounds (200, 60, 200, 40);
    strip.addToDesktop (0);
    strip.setVisible (true);
    strip.zoom = MagnetLooper::LoopStrip::maxZoom;

    const juce::Point<float> down { 100.0f, 20.0f };
    desktop.setMousePosition (strip.localPointToGlobal (down).roundToInt());
    strip.mouseDown (mouseEvent (strip, down, down));

    // Five steps of 100 px upwards, each from the press height, the last far above the screen's top.
    for (int step = 1; step <= 5; ++step)
    {
        const float x = 100.0f + 10.0f * (float) step;
        strip.mouseDrag (mouseEvent (strip, { x, down.y - 100.0f }, down, testsupport::leftButton, 1, true));
        const auto expected = strip.localPointToGlobal (juce::Point<float> (x, down.y)).roundToInt();
        const auto pointer = desktop.getMousePosition();
        EXPECT_LE (std::abs (pointer.x - expected.x), 1) << "step " << step;
        EXPECT_LE (std::abs (pointer.y - expected.y), 1) << "step " << step;
    }
    EXPECT_NEAR (strip.zoom, MagnetLooper::LoopStrip::minZoom, 1.0e-4f) << "500 px up in all: 32 halved five times";

    strip.mouseUp (mouseEvent (strip, down, down));
    strip.removeFromDesktop();
    desktop.setMousePosition (pointerBefore);
}

} // namespace LoopStripPointerTests
