/*
 * Previews an oscillator shape in a box and changes it through a pop-up menu. A click shows the
 * menu, whose result arrives later in applyMenuResult; that stores the shape, repaints and then
 * tells the owner. paint picks a caption, a flat line or a drawn cycle from the stored number. The
 * menu's item ids are the shape numbers themselves, so nothing is translated between menu, field
 * and callback.
 */
#include "controls/WaveformSelector.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"

namespace
{
constexpr float amplitudeFactor = 0.4f;
constexpr float selectorCornerFactor = 0.08f;
constexpr float textFactor = 0.3f;

// Indexed by shape number minus sine, so the order must follow the Shape enum.
constexpr const char* shapeNames[] = { "Sine", "Triangle", "Saw", "Square", "Pulse", "White Noise", "Silence", "Buffer" };
} // namespace

WaveformSelector::WaveformSelector() = default;

WaveformSelector::~WaveformSelector() = default;

void WaveformSelector::drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, int shapeToDraw,
                                     juce::Colour colour, float thickness)
{
    juce::Path path;
    // Rounded down. An area narrower than one pixel gives no points and an empty path, so the
    // division by the width below is never reached with 0.
    const auto points = (int) area.getWidth();
    const auto centreY = area.getY() + 0.5f * area.getHeight();
    const auto scale = amplitudeFactor * area.getHeight();
    for (int i = 0; i < points; ++i)
    {
        // The phase runs from 0 to just under 1. At height 50 the scale is 20, so a value of 1
        // lies 20 pixels above the centre; it is subtracted because y grows downwards.
        const juce::Point<float> p { area.getX() + (float) i,
                                     centreY - evalWaveform ((float) i / area.getWidth(), shapeToDraw) * scale };
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::PopupMenu WaveformSelector::buildMenu()
{
    juce::PopupMenu menu;
    // Counting through the ids needs the enum to be contiguous. It must also start above 0, the
    // result of a dismissed menu.
    for (int id = sine; id <= customBuffer; ++id)
        menu.addItem (id, shapeNames[id - sine]);
    return menu;
}

void WaveformSelector::showMenu()
{
    // The callback runs after this method has returned, when the selector may already be deleted;
    // the safe pointer is then null and the result is dropped.
    const juce::Component::SafePointer<WaveformSelector> safeThis (this);
    buildMenu().showMenuAsync (juce::PopupMenu::Options()
                                   .withTargetComponent (this)
                                   .withDeletionCheck (*this)
                                   .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards),
                               [safeThis] (int result)
                               {
                                   if (auto* self = safeThis.getComponent())
                                       self->applyMenuResult (result);
                               });
    menuWindow.takeNewest();
}

void WaveformSelector::applyMenuResult (int result)
{
    if (result < 1)
        return;

    // Stored before the callback, so an owner that reads shape from inside it sees the new choice.
    shape = result;
    repaint();
    if (onShapeChanged)
        onShapeChanged ((Shape) result);
}

void WaveformSelector::mouseUp (const juce::MouseEvent&)
{
    if (KnobController::showHelp ("Waveform", infoText, this))
        return;
    showMenu();
}

void WaveformSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // Text and corners scale with the shorter side, so they fit wide and tall boxes alike: 60 by
    // 40 gives 12 pixel text.
    const auto s = std::min (w, h);

    g.setColour (bgColour);
    g.fillRoundedRectangle ({ x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) },
                            selectorCornerFactor * s);

    switch (shape)
    {
        case noShape:
            g.setColour (juce::Colour (placeholderColour));
            g.setFont (ControlFont::plain (textFactor * s));
            g.drawText ("Wave", bounds, juce::Justification::centred, true);
            break;
        case silence:
            g.setColour (waveColour);
            g.drawHorizontalLine ((int) (y + 0.5f * h), x + previewInset, x + w - previewInset);
            break;
        case customBuffer:
            g.setColour (waveColour);
            g.setFont (ControlFont::plain (textFactor * s));
            g.drawText ("BUF", bounds, juce::Justification::centred, false);
            break;
        // The remaining shapes, noise included, are sampled from the oscillator. In a box under 8
        // pixels wide the insets leave no width, and no curve appears.
        default:
            drawWaveform (g, { x + previewInset, y + previewInset, std::max (w - 2.0f * previewInset, 0.0f),
                               std::max (h - 2.0f * previewInset, 0.0f) },
                          shape, waveColour, previewThickness);
            break;
    }
}
