#pragma once

#include <JuceHeader.h>

// The colour a magnet is drawn in, from its polarity (0..1): white in a narrow
// neutral zone around 0.5, easing towards the blue or red side beyond it.
namespace MagnetColours
{
    inline constexpr float neutralLow = 0.465f;
    inline constexpr float neutralHigh = 0.535f;

    inline juce::Colour polarity (float p, juce::Colour blue, juce::Colour red) noexcept
    {
        const auto white = juce::Colours::white;
        if (p < neutralLow)
        {
            const float d = (neutralLow - p) / neutralLow;
            return white.interpolatedWith (blue, juce::jmin (d * d, 1.0f));
        }
        if (p > neutralHigh)
        {
            const float d = (p - neutralHigh) / (1.0f - neutralHigh);
            return white.interpolatedWith (red, juce::jmin (d * d, 1.0f));
        }
        return white;
    }
} // namespace MagnetColours
