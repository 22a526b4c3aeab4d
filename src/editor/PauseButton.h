#pragma once

#include <JuceHeader.h>

// The toggle of "magnetsPaused" in the top bar.
class PauseButton : public juce::TextButton
{
public:
    PauseButton() { setClickingTogglesState (true); }

    juce::String infoText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PauseButton)
};
