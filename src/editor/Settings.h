#pragma once

#include <JuceHeader.h>
#include <functional>
#include "processor/Handover.h"

// The Settings panel; its static functions keep the per-user start-up files
// "default.start" and "bgcolour" in the user's "ZELN" folder (UserFiles).
class Settings : public juce::Component
{
public:
    explicit Settings (juce::AudioProcessorValueTreeState& parameters);
    ~Settings() override;

    static juce::File getStartFile();
    static juce::File getBgColourFile();
    static bool hasStartFile();

    // Applies "default.start" to the processor that owns the tree; a missing,
    // unparsable or foreign file changes nothing.
    static void loadStartupDefaults (juce::AudioProcessorValueTreeState& state);

    static void loadBgColour();
    static void saveBgColour();

    // Opens the panel in a call-out box next to the anchor.
    void showFrom (juce::Component& anchor);

    // The engine's copies of the option switches, which the panel reads to caption and flip its buttons.
    struct OptionFlags
    {
        const handover::Relaxed<bool>* zoomOutRepeat = nullptr;
        const handover::Relaxed<bool>* octaveMode12 = nullptr;
        const handover::Relaxed<bool>* octNegFM = nullptr;
        const handover::Relaxed<bool>* phaseDelayFull = nullptr;
        const handover::Relaxed<bool>* outlineMagnets = nullptr;
        const handover::Relaxed<bool>* subFullQuality = nullptr;
        const handover::Relaxed<bool>* reverbBroken = nullptr;
        const handover::Relaxed<int>* vowelSet = nullptr;
        const handover::Relaxed<bool>* vowelContrast = nullptr;
    };

    // Set by the editor; the processor outlives the panel.
    handover::Relaxed<int>* voiceLimit = nullptr;
    OptionFlags options;
    std::function<void()> onVoicesChanged;
    std::function<void()> onColourPalette;
    std::function<void (juce::ValueTree&)> onBeforeSave;
    std::function<juce::ValueTree()> getStateToSave;
    std::function<void (const juce::ValueTree&)> onLoadState;
    std::function<void()> onLoadInit;

private:
    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
