#pragma once

#include <JuceHeader.h>

// The toggle of "actionEnabled" above the magnet slots, drawn as a clapperboard.
class ActionButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 background = 0xFF0A0A1E;
    static constexpr juce::uint32 litBackground = 0xFF3A3A3A;
    static constexpr float pressedBrightening = 0.1f;
    static constexpr float hoverBrightening = 0.05f;
    static constexpr float cornerFraction = 0.08f;     // of the shorter side
    static constexpr float iconUnits = 351.719f;       // the icon path's square
    static constexpr float iconFraction = 0.75f;       // of the shorter side

    ActionButton() { setClickingTogglesState (true); }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The face shared with the Pause toggle: the area inside a half-pixel inset, its
    // shorter side, and the background brightened for hover and press.
    struct Face
    {
        juce::Rectangle<float> area;
        float side = 0.0f;
    };
    static Face paintFace (juce::Graphics&, juce::Rectangle<int> bounds, bool highlighted, bool down);
    static void paintLit (juce::Graphics&, const Face&);

    // The clapperboard in path units; the stripes are holes under the even-odd rule.
    static juce::Path clapperboard();

    juce::String infoText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
