#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/SlotButton.h"

// The button row of one step sequencer: retrigger, per note, note sync and step count.
class StepSeqButtons : public juce::Component
{
public:
    StepSeqButtons()
    {
        for (auto* b : { &retrigButton, &perNoteButton, &noteSyncButton, &stepCountButton })
            addAndMakeVisible (b);
    }

    SlotButton retrigButton { "R" };
    SlotButton perNoteButton { "PN" };
    SlotButton noteSyncButton { juce::String() };
    SlotButton stepCountButton { "*" };
    juce::String colourGroup;
    std::function<void (juce::Colour)> onGroupColour;
    std::function<void()> onColourChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqButtons)
};
