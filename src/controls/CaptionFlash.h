#pragma once

#include <JuceHeader.h>

// A save button's brief answer: the caption shows for a moment, then the button's own caption
// comes back, unless the button is gone by then.
namespace CaptionFlash
{
    inline constexpr int shownMs = 1000;
    inline constexpr const char* saveFailed = "Save failed";
    inline constexpr const char* loadFailed = "Load failed";

    void show (juce::TextButton&, const juce::String& caption, const juce::String& ownCaption);
}
