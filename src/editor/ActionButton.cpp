/*
 * Draws a toggle-capable button with a rounded face and a white clapperboard icon. paintButton
 * works in layers: paintFace fills the background and returns the geometry, paintLit covers it
 * while the toggle is on, and the icon goes on top. The later layers use the returned Face, so
 * they stay aligned with the background at any size.
 */
#include "editor/ActionButton.h"
#include <initializer_list>

namespace
{
using Outline = std::initializer_list<juce::Point<float>>;

// The slate with its lifted stick, then the stick's stripes and the top band's stripes.
const std::initializer_list<Outline> clapperboardOutlines {
    { { 48.528f, 123.507f }, { 327.180f, 44.715f }, { 314.547f, 0.0f }, { 14.727f, 84.776f }, { 25.680f, 123.507f },
      { 25.422f, 123.507f }, { 25.422f, 161.773f }, { 25.422f, 169.969f }, { 25.422f, 351.719f }, { 336.992f, 351.719f },
      { 336.992f, 169.969f }, { 336.992f, 161.773f }, { 336.992f, 123.507f } },
    { { 317.057f, 39.059f }, { 289.105f, 46.967f }, { 309.149f, 11.082f } },
    { { 254.896f, 25.403f }, { 234.130f, 62.510f }, { 195.886f, 73.328f }, { 216.620f, 36.206f } },
    { { 161.662f, 51.750f }, { 140.910f, 88.866f }, { 98.366f, 100.893f }, { 119.118f, 63.772f } },
    { { 64.146f, 79.314f }, { 43.394f, 116.436f }, { 33.020f, 119.369f }, { 24.854f, 90.438f } },
    { { 272.850f, 131.703f }, { 242.784f, 161.766f }, { 202.003f, 161.766f }, { 233.087f, 131.703f } },
    { { 175.971f, 131.703f }, { 145.890f, 161.766f }, { 101.698f, 161.766f }, { 131.767f, 131.703f } },
    { { 44.574f, 161.767f }, { 33.624f, 161.767f }, { 33.624f, 131.704f }, { 74.637f, 131.704f } },
    { { 328.790f, 161.767f }, { 299.894f, 161.767f }, { 328.790f, 132.884f } },
};
} // namespace

juce::Path ActionButton::clapperboard()
{
    juce::Path path;
    for (const auto& outline : clapperboardOutlines)
    {
        // Each outline starts its own sub-path; without that, a line would join it to the previous
        // one.
        bool first = true;
        for (const auto p : outline)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }
        path.closeSubPath();
    }
    // With the even-odd rule the stripes, which lie inside the slate's outline, become holes that
    // show the button's face. Non-zero winding could fill them, depending on the direction of
    // their points.
    path.setUsingNonZeroWinding (false);
    return path;
}

ActionButton::Face ActionButton::paintFace (juce::Graphics& g, juce::Rectangle<int> bounds, bool highlighted, bool down)
{
    const auto b = bounds.toFloat();
    Face face;
    // Inset by half a pixel on each side and never negative: 100 by 40 gives an area of 99 by 39
    // and a side of 39.
    face.area = { b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                  juce::jmax (0.0f, b.getHeight() - 1.0f) };
    face.side = juce::jmin (face.area.getWidth(), face.area.getHeight());

    auto colour = juce::Colour (background);
    // Pressed is tested first, because a pressed button is usually highlighted too.
    if (down)
        colour = colour.brighter (pressedBrightening);
    else if (highlighted)
        colour = colour.brighter (hoverBrightening);
    g.setColour (colour);
    g.fillRoundedRectangle (face.area, cornerFraction * face.side);
    return face;
}

void ActionButton::paintLit (juce::Graphics& g, const Face& face)
{
    // The same area and corners as in paintFace, so no rim of the normal background is left around
    // the lit one.
    g.setColour (juce::Colour (litBackground));
    g.fillRoundedRectangle (face.area, cornerFraction * face.side);
}

void ActionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto face = paintFace (g, getLocalBounds(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // The state alone is not enough: a button that does not toggle on clicks is never drawn lit.
    if (getClickingTogglesState() && getToggleState())
        paintLit (g, face);

    // Built at the first paint and shared by all buttons of this class; only the transform differs
    // between them.
    static const juce::Path icon = clapperboard();
    const float size = iconFraction * face.side;
    const auto centre = face.area.getCentre();
    // Scales the icon from its own units first, then moves it so that a square of the icon's size
    // is centred on the face. With size 20 and centre (50, 20) that square starts at (40, 10). In
    // the reverse order the offset would be scaled too.
    const auto transform = juce::AffineTransform::scale (size / iconUnits)
                               .translated (centre.x - 0.5f * size, centre.y - 0.5f * size);
    g.setColour (juce::Colours::white);
    g.fillPath (icon, transform);
}
