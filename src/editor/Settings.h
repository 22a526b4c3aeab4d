#pragma once

#include <JuceHeader.h>

// The Settings panel; its static functions keep the per-user start-up files
// "default.start" and "bgcolour" in the user's "ZELN" folder.
class Settings : public juce::Component
{
public:
    explicit Settings (juce::AudioProcessorValueTreeState& parameters);
    ~Settings() override;

    static juce::File getUserFolder();
    static juce::File getStartFile();
    static juce::File getBgColourFile();
    static bool hasStartFile();

    // Applies "default.start" to the processor that owns the tree; a missing,
    // unparsable or foreign file changes nothing.
    static void loadStartupDefaults (juce::AudioProcessorValueTreeState& state);

    static void loadBgColour();
    static void saveBgColour();

private:
    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
