#pragma once

#include <JuceHeader.h>
#include <atomic>

// The Freeze module's toggle in the top bar, with the position in the freeze's loop drawn as
// a bar rising from the bottom, darker while frozen (the loop plays). The toggle shows whether
// the freeze is switched on, whether or not the host plays the loop meanwhile.
class FreezeButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 onColour = 0xFF42A5F5;
    static constexpr juce::uint32 offColour = 0xFF0A0A1E;

    FreezeButton() : juce::TextButton ("Freeze") { setClickingTogglesState (true); }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // The rounded face inside the local bounds, and the progress bar's height on it.
    juce::Rectangle<float> faceBounds() const noexcept;
    int progressBarHeight() const noexcept;
    bool isFrozen() const noexcept { return frozen != nullptr && frozen->load (std::memory_order_acquire); }
    bool isSwitchedOn() const noexcept { return switchedOn != nullptr && switchedOn->load (std::memory_order_acquire); }

    juce::String infoText;
    const std::atomic<float>* progress = nullptr;     // position 0..1 in the freeze's loop; the audio thread writes
    const std::atomic<bool>* frozen = nullptr;        // the loop plays; the audio thread writes
    const std::atomic<bool>* switchedOn = nullptr;    // the freeze is switched on; a click and a restore write

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeButton)
};
