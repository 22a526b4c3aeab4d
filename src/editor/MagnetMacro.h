#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"

class ZelnProcessor;

// The macro of one per-magnet property: a knob that moves that property of every
// existing magnet. Not a component; the editor places its knob.
class MagnetMacro
{
public:
    explicit MagnetMacro (const juce::String& label) : knob (label) {}

    // The knob's double-click resets the controlled property of every magnet.
    void installDoubleClickReset() { knob.onReset = [this] { resetControlledKnobs(); }; }
    // Every existing magnet's controlled parameter back to its default; comes with the macro editing.
    void resetControlledKnobs() {}

    int index = -1;
    juce::String parameterId;
    juce::String magnetBaseId;                  // "mag" + property; the magnet's index follows
    ZelnProcessor* processor = nullptr;
    KnobController* selectedMagnetKnob = nullptr;
    KnobController knob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetMacro)
};
