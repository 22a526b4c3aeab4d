#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/ControlColours.h"

// The assign arrow of one modulation source, drawn in the source's colour. A
// click goes to the owner, which arms or disarms the source for drag-to-assign;
// while armed the arrow blinks. A right-click recolours it. Message thread only.
class ModArrowButton : public juce::TextButton,
                       public juce::Timer
{
public:
    static constexpr juce::juce_wchar arrowCharacter = 0x279C;
    static constexpr int blinkHz = 20;
    static constexpr int ticksPerBlinkPhase = 6;
    static constexpr float tintAlpha = 0.25f;

    // Background of every arrow at rest; the theme may change it. Message thread only.
    static inline juce::Colour defaultBg { ControlColours::controlBox };

    explicit ModArrowButton (juce::Colour source);
    ~ModArrowButton() override;

    // The arrow's half of arming and disarming; the owner also tells the router.
    void setArmed (bool shouldBlink);

    // The background after a number of blink ticks.
    juce::Colour blinkColourAt (int ticks) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    // One blink step; the timer calls it at blinkHz while the source is armed.
    void timerCallback() override;

    std::function<void (juce::Colour)> onColourChanged;
    juce::String colourGroup;                           // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;
    juce::String infoText;
    juce::String infoTitle { "Mod Assign" };           // the help's title in info mode
    juce::Colour sourceColour;
    bool armed = false;
    int blinkCount = 0;

private:
    void setOwnColour (juce::Colour);
    void openColourPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModArrowButton)
};
