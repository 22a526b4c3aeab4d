#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"
#include "processor/GrabRelease.h"

class ZelnProcessor;

// The macro of one per-magnet property: a knob that moves that property of every
// existing magnet. Not a component; the editor places its knob. Message thread only.
class MagnetMacro
{
public:
    explicit MagnetMacro (const juce::String& caption) : knob (caption) {}

    // The knob's double-click resets the controlled property of every magnet. The linked
    // knob shows the property of the magnet that selectedMagnet names (magnet 0 without it).
    void installDoubleClickReset (ZelnProcessor& owner, KnobController* linked, const int* selected = nullptr);

    // Every existing magnet's controlled parameter back to its default, its grab released.
    void resetControlledKnobs();

    int index = -1;                         // the processor's macro state of the same position; -1: grabSlots
    juce::String parameterId;
    KnobController knob;
    GrabRelease grabSlots;
    juce::String baseId;                    // "mag" + property; the magnet's index follows
    ZelnProcessor* processor = nullptr;
    KnobController* linkedKnob = nullptr;   // the selected-magnet knob of the same property
    const int* selectedMagnet = nullptr;    // the editor's selection

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetMacro)
};
