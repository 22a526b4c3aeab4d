#pragma once

#include <JuceHeader.h>
#include <array>
#include "engine/NoteSequencer.h"

// The piano-roll note sequencer: the component around the note engine it carries.
class StepSequencer : public juce::Component,
                      private juce::Timer,
                      public NoteSequencer
{
public:
    static constexpr int refreshHz = 30;

    StepSequencer();
    ~StepSequencer() override;

private:
    void timerCallback() override;

    juce::TextButton playButton { "Play" }, saveButton { "Save" }, octUpButton { "Oct+" }, octDownButton { "Oct-" };
    std::array<std::unique_ptr<juce::TextButton>, numSlots> slotButtons;
};
