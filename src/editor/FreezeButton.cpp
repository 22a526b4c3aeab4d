/*
 * Paints the toggle in layers: the face in the on or off colour, the loop position as a
 * translucent bar, then the caption on top. The fill follows the button's own toggle state, while
 * the bar's height and tint are read from the atomics at each paint.
 */
#include "editor/FreezeButton.h"
#include "controls/ControlFont.h"

juce::Rectangle<float> FreezeButton::faceBounds() const noexcept
{
    const auto bounds = getLocalBounds().toFloat();
    return { bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
             std::max (0.0f, bounds.getHeight() - 1.0f) };
}

int FreezeButton::progressBarHeight() const noexcept
{
    if (progress == nullptr)
        return 0;
    const auto p = juce::jlimit (0.0f, 1.0f, progress->load (std::memory_order_acquire));
    // The cast rounds down: a button 31 pixels high has a face of 30, so a position of 0.55 gives
    // a bar of 16.
    return (int) (faceBounds().getHeight() * p);
}

void FreezeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto face = faceBounds();
    auto fill = juce::Colour (getToggleState() ? onColour : offColour);
    if (down)
        fill = fill.brighter (0.1f);
    else if (highlighted)
        fill = fill.brighter (0.05f);
    g.setColour (fill);
    g.fillRoundedRectangle (face, 4.0f);

    if (const int h = progressBarHeight(); h >= 1)
    {
        // The clip has to end with this block, or it would also apply to the caption.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (face.toNearestInt());
        g.setColour (isFrozen() ? juce::Colour (offColour).withAlpha (0.6f) : juce::Colour (onColour).withAlpha (0.3f));
        g.fillRect (0, getHeight() - h, getWidth(), h);
    }

    g.setColour (juce::Colours::white);
    g.setFont (ControlFont::plain ((float) getHeight() * 0.35f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
