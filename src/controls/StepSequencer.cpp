#include "controls/StepSequencer.h"

StepSequencer::StepSequencer()
{
    for (auto* b : { &playButton, &saveButton, &octUpButton, &octDownButton })
        addAndMakeVisible (b);

    for (int i = 0; i < numSlots; ++i)
    {
        slotButtons[(size_t) i] = std::make_unique<juce::TextButton> (juce::String (i + 1));
        addAndMakeVisible (slotButtons[(size_t) i].get());
    }

    loadPatterns();
    startTimerHz (refreshHz);
}

StepSequencer::~StepSequencer()
{
    stopTimer();
}

void StepSequencer::timerCallback()
{
}
