/*
 * Swaps a button's background between a tint and the resting colour while its source is armed, and
 * sorts its mouse presses. setArmed starts or stops the timer; each tick raises blinkCount, and
 * blinkColourAt turns that count into a background. A press goes to the help in info mode, to the
 * colour pop-up on a right-click, and otherwise to the TextButton.
 */
#include "controls/ModArrowButton.h"
#include "controls/ColourPicker.h"
#include "controls/KnobController.h"

ModArrowButton::ModArrowButton (juce::Colour source)
    : juce::TextButton (juce::String()), sourceColour (source)
{
    setButtonText (juce::String::charToString (arrowCharacter));
    setColour (juce::TextButton::textColourOffId, source);
    setColour (juce::TextButton::textColourOnId, source);
    setColour (juce::TextButton::buttonColourId, defaultBg);
    setColour (juce::TextButton::buttonOnColourId, defaultBg);
}

ModArrowButton::~ModArrowButton()
{
    stopTimer();
}

void ModArrowButton::setArmed (bool shouldBlink)
{
    armed = shouldBlink;
    // A restarted count makes every arming begin with a full tinted phase.
    blinkCount = 0;
    if (shouldBlink)
    {
        startTimerHz (blinkHz);
        return;
    }

    stopTimer();
    // The timer can stop in a tinted phase, so the resting background is put back here. This also
    // picks up a defaultBg that changed since.
    setColour (juce::TextButton::buttonColourId, defaultBg);
    repaint();
}

juce::Colour ModArrowButton::blinkColourAt (int ticks) const noexcept
{
    // Integer division groups the ticks into phases: counts 0 to 5 give the tint, 6 to 11
    // defaultBg, 12 to 17 the tint again. At 20 ticks a second a phase lasts 0.3 s.
    return (ticks / ticksPerBlinkPhase) % 2 != 0 ? defaultBg : sourceColour.withAlpha (tintAlpha);
}

void ModArrowButton::timerCallback()
{
    ++blinkCount;
    setColour (juce::TextButton::buttonColourId, blinkColourAt (blinkCount));
    repaint();
}

void ModArrowButton::setOwnColour (juce::Colour c)
{
    sourceColour = c;
    setColour (juce::TextButton::textColourOffId, c);
    setColour (juce::TextButton::textColourOnId, c);
    if (onColourChanged)
        onColourChanged (c);
    repaint();
}

void ModArrowButton::openColourPopup()
{
    const auto ownColour = ColourPicker::whileAlive (this, [] (ModArrowButton& a, juce::Colour c) { a.setOwnColour (c); });
    // "Group" leaves the arrow alone: the owner's group callback recolours it with the rest of the group.
    const auto groupColour = ColourPicker::whileAlive (this, [] (ModArrowButton& a, juce::Colour c)
                                                       {
                                                           if (a.onGroupColour)
                                                               a.onGroupColour (c);
                                                       });
    ColourPicker::showGroupOrPlain (*this, getScreenBounds(), sourceColour,
                                    colourGroup.isNotEmpty() && onGroupColour != nullptr, groupColour, ownColour,
                                    ownColour);
}

void ModArrowButton::mouseDown (const juce::MouseEvent& e)
{
    // In info mode the press never reaches the button, with or without help to show.
    if (KnobController::infoModeOn (*this))
    {
        KnobController::showHelp (infoTitle, infoText, this);
        return;
    }

    if (e.mods.isPopupMenu())
    {
        openColourPopup();
        return;
    }

    juce::TextButton::mouseDown (e);
}
