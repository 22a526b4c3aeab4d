#pragma once

#include <JuceHeader.h>

// The numbered slot button of one magnet.
class MagnetNumberButton : public juce::Component
{
public:
    // Shared by every magnet slot; the theme may change them. Message thread only.
    static inline juce::Colour globalBlue { 0xFF42A5F5 };   // low polarity of all magnets
    static inline juce::Colour globalRed { 0xFFFF5252 };    // high polarity of all magnets
    static inline juce::Colour bgColour { 0xFF0A0A1E };     // box of an occupied slot
};
