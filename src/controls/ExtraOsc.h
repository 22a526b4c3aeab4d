#pragma once

#include <JuceHeader.h>
#include "controls/DisplayButton.h"
#include "controls/KnobController.h"
#include "controls/WaveformSelector.h"

// The controls of one extra oscillator. The panel only builds and configures
// them; the editor binds them to the oscillator's parameters and moves them
// into its slot grid, so the panel itself is never shown. Message thread only.
class ExtraOsc : public juce::Component
{
public:
    static constexpr int minOctave = -3;
    static constexpr int maxOctave = 3;

    ExtraOsc();
    ~ExtraOsc() override;

    // The name-strip height of the five knob faces and the stepper.
    void setNameStripHeight (int height);

    void resized() override {}

    WaveformSelector shapeSelector;
    KnobController oscVolKnob { "Osc Vol" };
    KnobController detuneKnob { "Detune" };
    KnobController panKnob { "Pan" };
    KnobController fmKnob { "FM" };
    KnobController mainVolKnob { "Main Vol" };   // neither bound nor placed by the editor
    DisplayButton octaveButton { "Octave" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtraOsc)
};
