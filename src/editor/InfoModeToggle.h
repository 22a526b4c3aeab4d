#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"
#include "controls/SlotButton.h"
#include "editor/ParameterWrites.h"

// The toggles whose click handlers belong to the editor: in info mode a click that
// reaches the handler shows the toggle's help instead and puts the toggle back.
namespace InfoModeToggle
{
// True when the click was taken by info mode.
inline bool showHelpInstead (juce::Button& button, const juce::String& title, const juce::String& text)
{
    if (! KnobController::showHelp (title, text, &button))
        return false;
    button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    return true;
}

// A flat button's help, under its caption as the button itself shows it.
inline bool showHelpInstead (SlotButton& button)
{
    return showHelpInstead (button, button.getHelpTitle(), button.infoText);
}

// The toggle's state to its on/off parameter, unless info mode took the click.
inline bool writeOnOff (juce::AudioProcessorValueTreeState& apvts, juce::Button& button, const juce::String& title,
                        const juce::String& text, const juce::String& id)
{
    if (showHelpInstead (button, title, text))
        return false;
    ParameterWrites::onOff (apvts, id, button.getToggleState());
    return true;
}

inline bool writeOnOff (juce::AudioProcessorValueTreeState& apvts, SlotButton& button, const juce::String& id)
{
    if (showHelpInstead (button))
        return false;
    ParameterWrites::onOff (apvts, id, button.getToggleState());
    return true;
}
} // namespace InfoModeToggle
