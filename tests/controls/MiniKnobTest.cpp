/*
 * Checks a small knob face and an info toggle button by reading back their geometry, state and
 * rendered pixels. The geometry cases set a size and compare the dial with worked numbers, then go
 * from sweep position to angle to point and back again. The drawing cases render the control to an
 * image and sample single pixels, so they depend on where the strip and the button's background
 * fall. No fixture is shared: what a test needs it builds itself.
 */
#include <gtest/gtest.h>
#include "controls/InfoButton.h"
#include "controls/MiniKnob.h"
#include "controls/ControlColours.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace MiniKnobTests
{

TEST (KnobFaceGeometry, DialSitsAboveTheStrip)
{
    struct Case { int w, h; const char* name; float radius, centreX, centreY, centreZone, dot; };
    // The numbers follow from the space above the 14-pixel strip: half its smaller side, less 6,
    // is the radius. 80 x 60 leaves 80 x 46, so 23 - 6 = 17, with the centre 3 below the middle at
    // 23 + 3 = 26. The centre zone is 0.47 of the radius, 7.99 here.
    for (const auto& c : { Case { 40, 54, "Cutoff", 14.0f, 20.0f, 23.0f, 6.58f, 2.0f },
                           Case { 80, 60, "Cutoff", 17.0f, 40.0f, 26.0f, 7.99f, 2.0f },
                           Case { 100, 120, "Cutoff", 44.0f, 50.0f, 56.0f, 20.68f, 4.0f },
                           Case { 40, 54, "", 14.0f, 20.0f, 30.0f, 6.58f, 2.0f } })   // no name: no strip
    {
        MiniKnob face (c.name);
        face.setSize (c.w, c.h);
        const auto k = face.geometry();
        EXPECT_FLOAT_EQ (k.radius, c.radius) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (k.centreX, c.centreX);
        EXPECT_FLOAT_EQ (k.centreY, c.centreY);
        EXPECT_NEAR (k.centreZoneRadius, c.centreZone, 1.0e-4f);
        EXPECT_NEAR (k.dotRadius, c.dot, 1.0e-4f);
    }

    MiniKnob face ("Cutoff");
    face.setSize (40, 54);
    const auto k = face.geometry();
    EXPECT_TRUE (MiniKnob::ringFits (k, 0) && MiniKnob::ringFits (k, 1) && MiniKnob::ringFits (k, 2));
    EXPECT_FALSE (MiniKnob::ringFits (k, 3));   // 8.5 is inside 6.58 + 2
    EXPECT_EQ (face.stripArea(), juce::Rectangle<int> (3, 40, 34, 14));

    face.stripHeight = 0;
    EXPECT_FLOAT_EQ (face.geometry().radius, 14.0f);   // 40 wide: the width still limits the dial
    EXPECT_TRUE (face.stripArea().isEmpty());
}

TEST (KnobFaceGeometry, SweepAnglesRunClockwiseThroughTwelve)
{
    // Radians clockwise from twelve: 1.25 pi, 2 pi and 2.75 pi, a sweep of three quarters of a
    // turn. The angle runs on past 2 pi instead of wrapping, so it keeps rising with the position.
    EXPECT_NEAR (KnobGeometry::angleFor (0.0f), 3.9269907f, 1.0e-6f);
    EXPECT_NEAR (KnobGeometry::angleFor (0.5f), 6.2831853f, 1.0e-6f);
    EXPECT_NEAR (KnobGeometry::angleFor (1.0f), 8.6393795f, 1.0e-6f);

    const auto k = KnobGeometry::forBounds (40.0f, 54.0f, 14.0f);
    const auto top = k.pointAt (KnobGeometry::angleFor (0.5f), k.radius);
    EXPECT_NEAR (top.x, 20.0f, 1.0e-4f);
    EXPECT_NEAR (top.y, 9.0f, 1.0e-4f);
    for (float p : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR (KnobGeometry::sweepPositionAt (k.pointAt (KnobGeometry::angleFor (p), k.radius), k.centre()), p,
                     1.0e-4f);
}

TEST (KnobFace, DisplayValueIsClampedToTheSweep)
{
    MiniKnob face ("Cutoff");
    face.setDisplayValue (1.7f);
    EXPECT_FLOAT_EQ (face.getDisplayValue(), 1.0f);
    face.setDisplayValue (-0.2f);
    EXPECT_FLOAT_EQ (face.getDisplayValue(), 0.0f);
    face.setDisplayValue (0.25f);
    EXPECT_FLOAT_EQ (face.getDisplayValue(), 0.25f);
}

TEST (KnobFace, DimmedStripIsCoveredAndAnEmptyNameDrawsNone)
{
    MiniKnob face ("Cutoff");
    face.setSize (40, 54);
    face.stripColour = juce::Colour (0xFF20A040);
    // Middle of the strip's top-left pixel, since stripArea() starts at (3, 40) for this size.
    const juce::Point<float> stripCorner { 3.5f, 40.5f };

    EXPECT_EQ (testsupport::pixelAt (testsupport::render (face), stripCorner), face.stripColour);
    face.stripDimmed = true;
    const auto dimmed = face.stripColour.overlaidWith (juce::Colour (ControlColours::stripDim));
    // One level of tolerance leaves room for rounding in the blend.
    EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (testsupport::render (face), stripCorner), dimmed, 1));

    face.name = {};
    EXPECT_EQ (testsupport::pixelAt (testsupport::render (face), stripCorner).getAlpha(), 0);
}

TEST (InfoButtonTest, TogglesOnAnyPressAndShowsItsState)
{
    InfoButton button;
    button.setSize (60, 24);
    std::vector<bool> toggles;
    button.onToggle = [&toggles] (bool on) { toggles.push_back (on); };
    const juce::Point<float> inside { 5.5f, 12.5f };

    EXPECT_EQ (testsupport::pixelAt (testsupport::render (button), inside).getARGB(), ControlColours::infoButtonOff);
    // A right-button press must flip the state just as the default press below does, and onToggle
    // gets the state after the flip: true, then false.
    testsupport::click (button, {}, testsupport::rightButton);
    EXPECT_TRUE (button.infoMode);
    EXPECT_EQ (testsupport::pixelAt (testsupport::render (button), inside).getARGB(), ControlColours::infoButtonOn);
    testsupport::click (button, {});
    EXPECT_FALSE (button.infoMode);
    EXPECT_EQ (toggles, (std::vector<bool> { true, false }));
}

TEST (InfoButtonTest, CursorIsAWhiteIOnAShadow)
{
    const auto image = InfoButton::makeInfoCursorImage();
    EXPECT_EQ (image.getWidth(), 16);
    EXPECT_EQ (image.getHeight(), 16);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (8, 10), juce::Colours::white);     // the stem
    EXPECT_EQ (image.getPixelAt (5, 13), juce::Colours::white);     // the foot
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
}

} // namespace MiniKnobTests
