/*
 * Draws the toggle's face through ActionButton, then a white sign sized from that face, so the
 * sign scales with the button.
 */
#include "editor/PauseButton.h"
#include "editor/ActionButton.h"

void PauseButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto face = ActionButton::paintFace (g, getLocalBounds(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto c = face.area.getCentre();
    const float d = signFraction * face.side;

    if (getToggleState())
    {
        ActionButton::paintLit (g, face);
        juce::Path play;
        // Reaches further right than left of the centre, because a triangle's weight lies towards
        // its flat side.
        play.addTriangle (c.x - 0.4f * d, c.y - 0.5f * d, c.x + 0.6f * d, c.y, c.x - 0.4f * d, c.y + 0.5f * d);
        g.setColour (juce::Colours::white);
        g.fillPath (play);
        return;
    }

    // For a face side of 40, d is 14: bars 3.5 wide, 4.2 apart, 11.2 across in all.
    const float bar = barWidthFraction * d;
    const float halfGap = halfGapFraction * d;
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (c.x - halfGap - bar, c.y - 0.5f * d, bar, d));
    g.fillRect (juce::Rectangle<float> (c.x + halfGap, c.y - 0.5f * d, bar, d));
}
