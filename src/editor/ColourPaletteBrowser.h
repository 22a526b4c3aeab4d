#pragma once

#include <JuceHeader.h>
#include "processor/UserFiles.h"

// The pop-up of saved colour palettes; the editor keeps it as a hidden child.
class ColourPaletteBrowser : public juce::Component
{
public:
    static constexpr int popupWidth = 400;
    static constexpr int popupHeight = 350;

    // "Palettes" in the user's "ZELN" folder.
    static juce::File getPalettesDirectory() { return UserFiles::getUserFolder().getChildFile ("Palettes"); }

    void scanPalettes() {}
};
