#pragma once

#include <array>
#include <cmath>

// Table-driven sine and tanh for the magnet engine's per-sample loop.
// The tables are built by the compiler (constant initialisation), so they hold
// their values before any code runs and can be read from any thread.
namespace FastMath
{

inline constexpr int sineTableSize = 16384;
inline constexpr int sineTableMask = sineTableSize - 1;
inline constexpr int tanhTableSize = 8193;
inline constexpr int tanhSteps = tanhTableSize - 1;
inline constexpr float tanhLimit = 6.0f;

// sin (2 pi i / 16384), i = 0..16383
extern const std::array<float, sineTableSize> sineTable;
// tanh (12 i / 8192 - 6), i = 0..8192
extern const std::array<float, tanhTableSize> tanhTable;

inline constexpr float sineIndexPerRadian = 2607.5945f;          // 16384 / 2 pi
inline constexpr float tanhIndexPerUnit = 682.6667f;              // 8192 / 12
inline constexpr float halfPi = 1.5707963267948966f;

// Linear interpolation in the sine table; any finite angle is wrapped, a non-finite one reads 0.
inline float sin (float angle) noexcept
{
    constexpr auto size = static_cast<float> (sineTableSize);
    constexpr float inverseSize = 1.0f / size;

    float index = angle * sineIndexPerRadian;
    index -= size * std::floor (index * inverseSize);

    // Rounding can land a value just below 0 on 16384 itself; NaN and inf fall through here too.
    if (! (index >= 0.0f && index < size))
        index = 0.0f;

    const auto i = static_cast<int> (index);
    const float fraction = index - static_cast<float> (i);
    const float a = sineTable[(size_t) i];
    return a + fraction * (sineTable[(size_t) ((i + 1) & sineTableMask)] - a);
}

inline float cos (float angle) noexcept
{
    return FastMath::sin (angle + halfPi);
}

// Linear interpolation in the tanh table over -6..6, exactly -1 / +1 outside; NaN reads 0.
inline float tanh (float v) noexcept
{
    if (v <= -tanhLimit) return -1.0f;
    if (v >= tanhLimit)  return 1.0f;
    if (v != v)          return 0.0f;

    const float index = (v + tanhLimit) * tanhIndexPerUnit;
    const auto i = static_cast<int> (index);

    // The rounded factor can push a value just below 6 onto the last entry.
    if (i >= tanhSteps)
        return 1.0f;

    const float fraction = index - static_cast<float> (i);
    const float a = tanhTable[(size_t) i];
    return a + fraction * (tanhTable[(size_t) i + 1] - a);
}

} // namespace FastMath
