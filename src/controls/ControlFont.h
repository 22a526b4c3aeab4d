#pragma once

#include <JuceHeader.h>

// Every text of the editor uses one typeface, so that layouts measure the same on every machine.
namespace ControlFont
{
    inline constexpr const char* typeface = "DejaVu Sans";

    inline juce::Font plain (float height) { return juce::Font (typeface, height, juce::Font::plain); }
    inline juce::Font bold (float height) { return juce::Font (typeface, height, juce::Font::bold); }
}
