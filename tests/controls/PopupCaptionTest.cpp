#include <gtest/gtest.h>
#include "controls/PopupCaption.h"

namespace PopupCaptionTests
{

// Where a caption goes beside a pop-up: above its body unless the arrow to the control or the
// window's edge is there, then below; over the arrow before it would leave the window; over the
// body's top edge only when the window has no room beside the body.
TEST (PopupCaptionPlace, AboveOrBelowTheBodyAwayFromTheArrowAndInsideTheWindow)
{
    using R = juce::Rectangle<int>;
    constexpr int h = PopupCaption::height, gap = PopupCaption::gap;
    const R body { 100, 100, 300, 440 };
    const R above { 100, 100 - gap - h, 300, h };
    const R below { 100, 540 + gap, 300, h };

    struct Case
    {
        const char* what;
        R target, window, expected;
    };
    const Case cases[] = {
        { "control below the pop-up", { 230, 560, 30, 50 }, { 0, 0, 800, 700 }, above },
        { "control above the pop-up", { 230, 40, 30, 50 }, { 0, 0, 800, 700 }, below },
        { "control beside the pop-up", { 420, 300, 30, 50 }, { 0, 0, 800, 700 }, above },
        { "control beside, no room above", { 420, 300, 30, 50 }, { 0, 80, 800, 620 }, below },
        { "control below, no room above", { 230, 560, 30, 50 }, { 0, 80, 800, 620 }, below },
        { "no room above or below", { 420, 300, 30, 50 }, { 0, 90, 800, 460 }, { 100, 90, 300, h } },
    };
    for (const auto& c : cases)
    {
        const auto placed = PopupCaption::boundsBeside (body, c.target, c.window);
        EXPECT_EQ (placed, c.expected) << c.what << ": " << placed.toString();
        EXPECT_TRUE (c.window.contains (placed)) << c.what;
    }
}

} // namespace PopupCaptionTests
