/*
 * Draws a raw and a smoothed level dot with a blinking wash, and turns clicks into callbacks. A
 * plain click flips the active state and reports it; a popup or ctrl-click opens the colour popup
 * instead. A group colour passes through onGroupColour before onColourChanged, while an own colour
 * is stored here first. The blink has no timer here: it advances by one count per paint.
 */
#include "editor/WaveFollowerDisplay.h"
#include "controls/ColourPicker.h"
#include "controls/KnobController.h"

void WaveFollowerDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));

    const auto centreX = (float) getWidth() * 0.5f;
    const auto half = dotSize * 0.5f;
    g.setColour (colour.withAlpha (0.8f));
    g.fillEllipse (centreX - half, dotCentreY (rawValue) - half, dotSize, dotSize);
    g.setColour (colour.brighter (0.6f).withAlpha (0.9f));
    g.fillEllipse (centreX - half, dotCentreY (smoothedValue) - half, dotSize, dotSize);

    if (active)
    {
        // With paintsPerBlink at 6, counts 1 to 5 show the wash, 6 to 11 hide it and 12 to 17 show
        // it again, so the blink speed follows the repaint rate.
        ++blinkCounter;
        if ((blinkCounter / paintsPerBlink) % 2 == 0)
        {
            g.setColour (colour.withAlpha (0.25f));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        }
    }
}

void WaveFollowerDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (KnobController::showHelp ("Wave Follower", infoText, this))
        return;

    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        openColourPopup();
        return;
    }

    active = ! active;
    blinkCounter = 0;
    if (onToggle)
        onToggle (active);
    repaint();
}

void WaveFollowerDisplay::openColourPopup()
{
    const auto recolour = [] (WaveFollowerDisplay& display, juce::Colour c)
    {
        display.colour = c;
        display.repaint();
        if (display.onColourChanged)
            display.onColourChanged (c);
    };
    // A group colour reaches this display through the group, then is reported like an own choice.
    const auto groupColour = [] (WaveFollowerDisplay& display, juce::Colour c)
    {
        // The group callback may delete this display, so the pointer is tested before another
        // member is touched.
        const juce::Component::SafePointer<WaveFollowerDisplay> stillThere (&display);
        if (display.onGroupColour)
            display.onGroupColour (c);
        if (stillThere != nullptr && display.onColourChanged)
            display.onColourChanged (c);
    };
    ColourPicker::showGroupOrPlain (*this, getScreenBounds(), colour, colourGroup.isNotEmpty() && onGroupColour != nullptr,
                                    ColourPicker::whileAlive (this, groupColour), ColourPicker::whileAlive (this, recolour),
                                    ColourPicker::whileAlive (this, recolour));
}
