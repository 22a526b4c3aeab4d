#pragma once

#include <JuceHeader.h>
#include <functional>

// The "INFO" toggle: while it is on, a click on a control with help shows the
// help instead of operating the control.
class InfoButton : public juce::Component
{
public:
    static constexpr int cursorSize = 16;
    static constexpr int cursorHotSpot = 8;

    InfoButton() = default;
    ~InfoButton() override = default;

    // Any button flips the mode.
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The cursor that controls with help show in info mode.
    static juce::MouseCursor getInfoCursor();
    static juce::Image makeInfoCursorImage();

    std::function<void (bool)> onToggle;
    bool infoMode = false;   // read by the controls of the editor that owns the button

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoButton)
};
