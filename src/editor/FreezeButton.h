#pragma once

#include <JuceHeader.h>
#include <atomic>

// The Freeze module's toggle in the top bar.
class FreezeButton : public juce::TextButton
{
public:
    FreezeButton() : juce::TextButton ("Freeze") { setClickingTogglesState (true); }

    juce::String infoText;
    const std::atomic<float>* progress = nullptr;     // capture progress 0..1; the audio thread writes
    const std::atomic<bool>* frozen = nullptr;        // frozen playback runs; the audio thread writes

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeButton)
};
