#pragma once

#include <JuceHeader.h>
#include <functional>

// The assign dot of one wave follower: the raw level as a dot, the smoothed level as a
// brighter one, and while active a blinking wash. A plain click toggles assignment.
class WaveFollowerDisplay : public juce::Component
{
public:
    static constexpr juce::uint32 initialColour = 0xFF40FF40;
    static constexpr juce::uint32 background = 0xFF0A0A1E;
    static constexpr float dotSize = 6.0f;
    static constexpr int paintsPerBlink = 6;       // the wash alternates every six paints

    WaveFollowerDisplay() = default;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The vertical centre of a dot for a level 0..1: 1 at the top edge, 0 at the bottom.
    float dotCentreY (float level) const noexcept { return (float) getHeight() * (1.0f - level); }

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

private:
    void openColourPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveFollowerDisplay)
};
