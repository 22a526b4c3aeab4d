/*
 * Maps a 0..1 position to a value through a two-slope curve symmetric about 0.5, and back; make()
 * hands both directions and a clamp to JUCE as one range.
 */
#pragma once

#include <JuceHeader.h>

// "pfCycleSkip" runs -4..4: the middle 90 % of the travel covers -1..1 linearly
// so single-cycle skips are easy to dial, the outer 5 % at each end reach 4.
namespace CycleSkipRange
{
    inline constexpr float minimum = -4.0f;
    inline constexpr float maximum = 4.0f;
    inline constexpr float linearTravel = 0.9f;
    inline constexpr float outerTravel = 0.1f;
    // Must equal maximum - 1, and the two travels must sum to 1, or full travel misses the limits.
    inline constexpr float outerSpan = 3.0f;

    inline float signOf (float v) noexcept { return v >= 0.0f ? 1.0f : -1.0f; }

    inline float toValue (float normalised) noexcept
    {
        const float t = (normalised - 0.5f) + (normalised - 0.5f);
        const float a = std::abs (t);
        if (a <= linearTravel)
            return signOf (t) * a / linearTravel;
        // Position 0.975 gives t = 0.95, so the value is 1 + 3 * 0.05 / 0.1 = 2.5.
        return signOf (t) * (1.0f + outerSpan * (a - linearTravel) / outerTravel);
    }

    inline float toNormalised (float value) noexcept
    {
        const float a = std::abs (value);
        if (a <= 1.0f)
            return 0.5f * (signOf (value) * linearTravel * a) + 0.5f;
        // Inverts the outer slope: 2.5 gives m = 0.95, hence position 0.975.
        const float m = linearTravel + outerTravel * (a - 1.0f) / outerSpan;
        return 0.5f * signOf (value) * m + 0.5f;
    }

    inline float snap (float value) noexcept
    {
        return juce::jlimit (minimum, maximum, value);
    }

    inline juce::NormalisableRange<float> make()
    {
        // The lambdas ignore the start and end JUCE passes, so new limits also need new curve
        // constants.
        return juce::NormalisableRange<float> (
            minimum, maximum,
            [] (float, float, float p) { return toValue (p); },
            [] (float, float, float v) { return toNormalised (v); },
            [] (float, float, float v) { return snap (v); });
    }
}
