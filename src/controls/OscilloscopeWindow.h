#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/OscilloscopeDisplay.h"

class ZelnProcessor;

// The oscilloscope module's floating window. Its close button only hides it and
// tells the owner, which removes the module; the window lives on for the next spawn.
class OscilloscopeWindow : public juce::DocumentWindow
{
public:
    static constexpr int defaultWidth = 400;
    static constexpr int defaultHeight = 200;
    static constexpr const char* title = "Oscilloscope";

    explicit OscilloscopeWindow (ZelnProcessor&);
    ~OscilloscopeWindow() override;

    void closeButtonPressed() override;

    OscilloscopeDisplay& getDisplay() noexcept { return display; }

    std::function<void()> onClose;

private:
    OscilloscopeDisplay display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeWindow)
};
