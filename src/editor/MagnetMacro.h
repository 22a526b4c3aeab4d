#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"

// The macro of one per-magnet property: a knob that moves that property of every
// existing magnet. Not a component; the editor places its knob.
class MagnetMacro
{
public:
    explicit MagnetMacro (const juce::String& label) : knob (label) {}

    int index = -1;
    juce::String parameterId;
    KnobController knob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetMacro)
};
