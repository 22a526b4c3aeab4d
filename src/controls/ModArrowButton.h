#pragma once

#include <JuceHeader.h>

// The assign arrow of one modulation source: arms the source for drag-to-assign.
class ModArrowButton : public juce::Component
{
public:
    // Background of every arrow; the theme may change it. Message thread only.
    static inline juce::Colour defaultBg { 0xFF0A0A1E };
};
