#pragma once

#include <algorithm>

// The global speed and depth scales: a normalised value 0..1 becomes a factor
// with 1 at the middle. Modulation can push the value outside 0..1, so it is
// limited first: a factor never reaches zero or turns negative.
namespace ScaleCurves
{

inline constexpr float lowFactor = 0.1f;
inline constexpr float lowSlope = 1.8f;
inline constexpr float highSpeedSlope = 18.0f;
inline constexpr float highDepthSlope = 2.0f;

// 0.1 .. 1 .. 10
inline float speed (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    return x <= 0.5f ? lowFactor + lowSlope * x : 1.0f + highSpeedSlope * (x - 0.5f);
}

// "magSp": 0.02 .. 1 .. 10, reaching further down so that magnets can crawl.
inline constexpr float lowMagnetFactor = 0.02f;
inline constexpr float lowMagnetSlope = 1.96f;

inline float magnetSpeed (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    return x <= 0.5f ? lowMagnetFactor + lowMagnetSlope * x : 1.0f + highSpeedSlope * (x - 0.5f);
}

// 0.1 .. 1 .. 2
inline float depth (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    return x <= 0.5f ? lowFactor + lowSlope * x : highDepthSlope * x;
}

// A depth knob, a source's or the amplitude envelope's, runs -1..1. Held there, a source that
// modulation maps onto its own depth swings no further than the knob lets it, instead of
// feeding itself without end, and the envelope never lifts a note past its full level.
inline float heldDepth (float depth) noexcept
{
    return std::clamp (depth, -1.0f, 1.0f);
}

} // namespace ScaleCurves
