#include <gtest/gtest.h>
#include "editor/ActionButton.h"
#include "editor/PauseButton.h"
#include "support/Render.h"

namespace ActionPauseButtonsTests
{

// The Action and Pause toggles' faces, rendered at 100 x 100 and checked at the
// points their figures put in known colours.

namespace
{
constexpr int size = 100;
const juce::Colour face { ActionButton::background };
const juce::Colour lit { ActionButton::litBackground };

// Renders a button's face in one state: on, hovered, pressed.
template <typename Button>
juce::Image renderButton (const juce::String& name, bool on, bool highlighted = false, bool down = false)
{
    Button button;
    button.setSize (size, size);
    button.setToggleState (on, juce::dontSendNotification);
    testsupport::writePng ([&]
    {
        juce::Image magnified (juce::Image::ARGB, 4 * size, 4 * size, true);
        juce::Graphics g (magnified);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        button.paintButton (g, highlighted, down);
        return magnified;
    }(), name + "_x4");
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    testsupport::writePng (image, name);
    return image;
}

// A point of the icon's path units where it lies in a 100 x 100 button.
juce::Point<float> iconPoint (float x, float y)
{
    const float side = (float) size - 1.0f;
    const float scale = ActionButton::iconFraction * side / ActionButton::iconUnits;
    const float origin = 0.5f + 0.5f * side - 0.5f * ActionButton::iconFraction * side;
    return { origin + x * scale, origin + y * scale };
}
} // namespace

TEST (ActionPauseButtons, PauseShowsBarsWhileRunningAndAPlaySignOnALitFaceWhilePaused)
{
    struct Case
    {
        bool on;
        juce::Point<float> at;
        juce::Colour expected;
    };
    const auto running = renderButton<PauseButton> ("pause_off", false);
    const auto paused = renderButton<PauseButton> ("pause_on", true);
    const Case cases[] = {
        { false, { 40.0f, 50.0f }, juce::Colours::white },      // the left bar
        { false, { 58.0f, 50.0f }, juce::Colours::white },      // the right bar
        { false, { 50.0f, 50.0f }, face },                      // the gap
        { false, { 10.0f, 50.0f }, face },
        { true, { 50.0f, 50.0f }, juce::Colours::white },       // inside the triangle
        { true, { 10.0f, 50.0f }, lit },
        { true, { 60.0f, 36.0f }, lit },                        // above the triangle's slope
    };
    for (const auto& c : cases)
    {
        const auto pixel = testsupport::pixelAt (c.on ? paused : running, c.at);
        EXPECT_TRUE (testsupport::sameColour (pixel, c.expected))
            << (c.on ? "on " : "off ") << c.at.toString() << ": " << testsupport::describe (pixel);
    }
}

TEST (ActionPauseButtons, ActionFaceBrightensWhenHoveredOrPressedAndLightsWhenOn)
{
    struct Case
    {
        const char* name;
        bool on, highlighted, down;
        juce::Colour expected;
    };
    const Case cases[] = {
        { "action_idle", false, false, false, face },
        { "action_hover", false, true, false, face.brighter (ActionButton::hoverBrightening) },
        { "action_pressed", false, true, true, face.brighter (ActionButton::pressedBrightening) },
        { "action_on", true, false, false, lit },
    };
    for (const auto& c : cases)
    {
        const auto image = renderButton<ActionButton> (c.name, c.on, c.highlighted, c.down);
        const auto pixel = testsupport::pixelAt (image, { 6.0f, 50.0f });
        EXPECT_TRUE (testsupport::sameColour (pixel, c.expected, 1)) << c.name << ": " << testsupport::describe (pixel);
    }
}

TEST (ActionPauseButtons, ActionDrawsTheClapperboardWithItsStripesCutOut)
{
    const auto image = renderButton<ActionButton> ("action_icon", false);
    const auto white = [&image] (float x, float y) { return testsupport::sameColour (testsupport::pixelAt (image, iconPoint (x, y)), juce::Colours::white, 10); };
    EXPECT_TRUE (white (180.0f, 300.0f));       // the slate's body
    EXPECT_TRUE (white (270.0f, 35.0f));        // the stick between two stripes
    EXPECT_FALSE (white (237.0f, 146.0f));      // a stripe of the top band
    EXPECT_FALSE (white (90.0f, 40.0f));        // outside, above the stick
}

} // namespace ActionPauseButtonsTests
