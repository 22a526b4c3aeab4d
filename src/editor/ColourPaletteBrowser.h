#pragma once

#include <JuceHeader.h>

// The pop-up of saved colour palettes; the editor keeps it as a hidden child.
class ColourPaletteBrowser : public juce::Component
{
public:
    static constexpr int popupWidth = 400;
    static constexpr int popupHeight = 350;

    void scanPalettes() {}
};
