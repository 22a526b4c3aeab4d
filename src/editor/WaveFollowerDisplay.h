#pragma once

#include <JuceHeader.h>
#include <functional>

// The assign dot of one wave follower, drawn with its raw and smoothed levels.
class WaveFollowerDisplay : public juce::Component
{
public:
    static constexpr juce::uint32 initialColour = 0xFF40FF40;

    float rawValue = 0.5f;
    float smoothedValue = 0.5f;
    juce::Colour colour { initialColour };
    bool active = false;
    juce::String infoText;
    std::function<void (bool)> onToggle;
    std::function<void (juce::Colour)> onColourChanged;
    juce::String colourGroup;
    std::function<void (juce::Colour)> onGroupColour;
    int blinkCounter = 0;
};
