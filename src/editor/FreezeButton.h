#pragma once

#include <JuceHeader.h>

// The Freeze module's toggle in the top bar.
class FreezeButton : public juce::TextButton
{
public:
    FreezeButton() : juce::TextButton ("Freeze") { setClickingTogglesState (true); }

    juce::String infoText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeButton)
};
