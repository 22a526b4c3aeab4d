#pragma once

#include <JuceHeader.h>

// The toggle of "actionEnabled" in the top bar.
class ActionButton : public juce::TextButton
{
public:
    ActionButton() { setClickingTogglesState (true); }

    juce::String infoText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
