#pragma once

#include <JuceHeader.h>

// The toggle of "magnetsPaused" above the magnet slots: a pause sign while the
// magnets move, a play sign on a lit face while they are paused.
class PauseButton : public juce::TextButton
{
public:
    static constexpr float signFraction = 0.35f;       // of the shorter side
    static constexpr float barWidthFraction = 0.25f;   // of the sign's size
    static constexpr float halfGapFraction = 0.15f;    // of the sign's size

    PauseButton() { setClickingTogglesState (true); }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::String infoText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PauseButton)
};
