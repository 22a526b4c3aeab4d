/*
 * Shows a step sequencer's values as a row of bars and lets the mouse paint them. Painting and hit
 * testing both take their step edges from layoutFor, so a pointer lands on the bar drawn under it
 * whatever the swing. A press opens the gesture, it and each drag write one cell, and the release
 * closes the gesture. While steps is null the display paints its background alone and writes
 * nothing.
 */
#include "controls/StepSeqDisplay.h"
#include "controls/ColourPicker.h"
#include "controls/KnobController.h"
#include "controls/MiniKnob.h"

int StepSeqDisplay::shownSteps (int count) noexcept
{
    // At least one step keeps the division in layoutFor valid, and at most maxSteps keeps the
    // edges inside their array: 0 gives 1, 20 gives 16.
    return std::clamp (count, 1, maxSteps);
}

StepSeqDisplay::StepLayout StepSeqDisplay::layoutFor (float x, float width, int count, float swingAmount) noexcept
{
    StepLayout layout;
    layout.count = shownSteps (count);
    // Steps alternate long and short, starting long, so each pair keeps the width of two base
    // steps. With width 160, 16 steps and swing 1 the base is 10 and the steps are 15 and 5 wide.
    const auto base = width / (float) layout.count;
    const auto longStep = base * (1.0f + swingShare * swingAmount);
    const auto shortStep = base * (1.0f - swingShare * swingAmount);

    // With an odd count and some swing the row does not end at x + width.
    layout.edges[0] = x;
    for (int i = 0; i < layout.count; ++i)
        layout.edges[(size_t) i + 1] = layout.edges[(size_t) i] + (i % 2 == 0 ? longStep : shortStep);
    return layout;
}

int StepSeqDisplay::StepLayout::stepAt (float rx) const noexcept
{
    // A pointer exactly on an edge belongs to the step on its right. One left of the row gives
    // step 0, so a drag outside the component still gets a valid index.
    const auto x = edges[0] + rx;
    for (int i = 0; i < count; ++i)
        if (edges[(size_t) i + 1] > x)
            return i;
    return count - 1;
}

float StepSeqDisplay::valueAt (float pointerY, float y, float height) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 1.0f - (pointerY - y) / height);
}

StepSeqDisplay::StepSeqDisplay() = default;
StepSeqDisplay::~StepSeqDisplay() = default;

void StepSeqDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (MiniKnob::editorBgColour);
    g.fillRoundedRectangle (bounds, cornerRadius);
    if (steps == nullptr)
        return;

    const auto layout = layoutFor (bounds.getX(), bounds.getWidth(), stepCount, swing);
    const auto h = bounds.getHeight();
    for (int i = 0; i < layout.count; ++i)
    {
        const auto sx = layout.edges[(size_t) i];
        const auto sw = layout.edges[(size_t) i + 1] - sx;
        const auto bh = steps[i].load() * h;
        g.setColour (i == currentStep ? currentColour : barColour);
        // Bars grow from the bottom edge. The width floor of 1 keeps a bar visible when swing or a
        // narrow component leaves less than the two gaps.
        g.fillRoundedRectangle ({ sx + barGap, bounds.getY() + h - bh, std::max (sw - 2.0f * barGap, 1.0f), bh },
                                barCornerRadius);
    }
}

void StepSeqDisplay::setStepFromMouse (const juce::MouseEvent& e)
{
    if (steps == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto layout = layoutFor (bounds.getX(), bounds.getWidth(), stepCount, swing);
    const auto step = layout.stepAt (e.position.x - bounds.getX());
    const auto value = valueAt (e.position.y, bounds.getY(), bounds.getHeight());

    // One whole store: the engine reads the cell on the audio thread.
    steps[step] = value;
    if (onStepChanged)
        onStepChanged (step, value);
    repaint();
}

void StepSeqDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (KnobController::showHelp ("Sequencer Bars", infoText, this))
        return;
    if (e.mods.isPopupMenu())
    {
        openColourPopup();
        return;
    }
    // Started before the first write, so that the value of the press is part of the gesture too.
    gesture.start();
    setStepFromMouse (e);
}

void StepSeqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (KnobController::helpInsteadOfAction (*this, infoText))
        return;
    setStepFromMouse (e);
}

void StepSeqDisplay::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

void StepSeqDisplay::openColourPopup()
{
    const auto recolour = [] (StepSeqDisplay& d, juce::Colour c)
    {
        d.barColour = c;
        // The highlight colour is derived from the chosen one, so a single choice sets both.
        d.currentColour = c.brighter (highlightBrightening);
        d.repaint();
        if (d.onColourChanged)
            d.onColourChanged();
    };
    // The pop-up can outlive this display, hence the whileAlive wrappers around its callbacks. The
    // group choice needs both a group name and a handler for it.
    ColourPicker::showGroupOrPlain (*this, localAreaToGlobal (getLocalBounds()), barColour,
                                    colourGroup.isNotEmpty() && onGroupColour != nullptr,
                                    ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<StepSeqDisplay>),
                                    ColourPicker::whileAlive (this, recolour), ColourPicker::whileAlive (this, recolour));
}
