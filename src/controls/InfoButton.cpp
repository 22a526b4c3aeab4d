/*
 * Draws the INFO toggle, flips its mode on a press and builds the mouse cursor that goes with the
 * mode. infoMode is the one state: mouseDown changes it, and paint picks the fill colour from it.
 */
#include "controls/InfoButton.h"
#include "controls/ControlColours.h"
#include "controls/ControlFont.h"

namespace
{
constexpr int inset = 2;
constexpr float buttonCornerRadius = 4.0f;
constexpr float minFontHeight = 6.0f;
constexpr float labelFontFactor = 0.85f;
constexpr float fontMargin = 2.0f;
constexpr float cursorShadowAlpha = 0.7f;
} // namespace

void InfoButton::mouseDown (const juce::MouseEvent&)
{
    // The mode is flipped before the callback, so the receiver of onToggle finds infoMode already
    // equal to the value it is passed.
    infoMode = ! infoMode;
    repaint();
    if (onToggle)
        onToggle (infoMode);
}

void InfoButton::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (inset).toFloat();
    g.setColour (juce::Colour (infoMode ? ControlColours::infoButtonOn : ControlColours::infoButtonOff));
    g.fillRoundedRectangle (area, buttonCornerRadius);

    g.setColour (juce::Colours::white);
    // The text follows the button height: 24 pixels leave 20 after the inset, so (20 - 2) * 0.85
    // gives 15.3. On very low buttons the font stays at 6.
    g.setFont (ControlFont::plain (std::max (minFontHeight, (area.getHeight() - fontMargin) * labelFontFactor)));
    g.drawText ("INFO", area, juce::Justification::centred, false);
}

juce::Image InfoButton::makeInfoCursorImage()
{
    juce::Image image (juce::Image::ARGB, cursorSize, cursorSize, true);
    juce::Graphics g (image);

    // An "i" in white over a soft black shadow, readable on light and dark controls.
    g.setColour (juce::Colours::black.withAlpha (cursorShadowAlpha));
    g.fillEllipse (6.5f, 1.5f, 3.5f, 3.5f);
    g.fillRect (6.0f, 6.5f, 4.5f, 8.0f);

    g.setColour (juce::Colours::white);
    g.fillEllipse (7.0f, 2.0f, 2.5f, 2.5f);
    g.fillRect (6.5f, 7.0f, 3.5f, 7.0f);
    g.fillRect (5.0f, 7.0f, 6.0f, 1.5f);
    g.fillRect (4.5f, 12.5f, 7.0f, 1.5f);
    return image;
}

juce::MouseCursor InfoButton::getInfoCursor()
{
    return juce::MouseCursor (makeInfoCursorImage(), cursorHotSpot, cursorHotSpot);
}
