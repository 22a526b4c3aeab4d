#pragma once

#include <cmath>
#include "engine/FastMath.h"

// Shape functions shared by the audio engine and the editor's shape displays.
// Kept free of GUI code so that the voices and LFOs can call them directly.
namespace WaveShapes
{

inline constexpr float twoPi = 6.283185307179586f;

// Oscillator shapes, numbered as the shape menu and the "Osc Shape" parameter.
enum OscShape : int
{
    sine = 1,
    triangle = 2,
    saw = 3,
    square = 4,
    pulse = 5,
    noise = 6,
    silence = 7,
    customBuffer = 8
};

// LFO waveforms, numbered as the "LFO n Wave" parameters.
enum LfoWave : int
{
    lfoSine = 0,
    lfoTriangle = 1,
    lfoSaw = 2,
    lfoSquare = 3,
    lfoSampleAndHold = 4
};

inline float triangleAt (float phase) noexcept
{
    if (phase < 0.25f) return 4.0f * phase;
    if (phase < 0.75f) return 2.0f - 4.0f * phase;
    return 4.0f * phase - 4.0f;
}

// One sample of an oscillator shape; callers pass 0 <= phase < 1, which is used unwrapped.
inline float oscillator (float phase, int shape) noexcept
{
    switch (shape)
    {
        case sine:     return std::sin (twoPi * phase);
        case triangle: return triangleAt (phase);
        case saw:      return 2.0f * phase - 1.0f;
        case square:   return phase < 0.5f ? 1.0f : -1.0f;
        case pulse:    return phase < 0.25f ? 1.0f : -1.0f;
        case noise:
        {
            // A fixed six-step pattern, so the "noise" shape is repeatable.
            const int step = (int) std::floor (6.0f * phase);
            return (step % 2 != 0) ? -0.4f : 0.7f;
        }
        default:       return 0.0f;
    }
}

// Bends the phase towards a cubic curve within each half cycle.
inline float bendLfoPhase (float p, float shapeValue) noexcept
{
    const float amount = std::abs (shapeValue);
    const bool firstHalf = p < 0.5f;
    const float b = firstHalf ? 2.0f * p : 2.0f * (p - 0.5f);
    const float curved = shapeValue > 0.0f ? 1.0f - (1.0f - b) * (1.0f - b) * (1.0f - b)
                                           : b * b * b;
    const float target = firstHalf ? 0.5f * curved : 0.5f + 0.5f * curved;
    return p + amount * (target - p);
}

// One sample of an LFO waveform; the phase is wrapped to 0..1 first, shapeValue is -1..1.
inline float lfo (float phase, int waveform, float shapeValue) noexcept
{
    static constexpr float offThreshold = 0.001f;
    static constexpr float sampleHoldTable[6] = { 0.7f, -0.4f, 0.3f, -0.8f, 0.5f, -0.2f };

    float p = phase - std::floor (phase);
    if (waveform != lfoSquare && std::abs (shapeValue) > offThreshold)
        p = bendLfoPhase (p, shapeValue);

    switch (waveform)
    {
        case lfoSine:     return FastMath::sin (twoPi * p);   // table sine: the LFOs call this per sample
        case lfoTriangle: return triangleAt (p);
        case lfoSaw:      return 2.0f * p - 1.0f;
        case lfoSquare:   return p < 0.5f + 0.45f * shapeValue ? 1.0f : -1.0f;
        case lfoSampleAndHold:
        {
            int step = ((int) std::floor (6.0f * p)) % 6;
            if (step < 0) step += 6;
            return sampleHoldTable[step];
        }
        default:          return 0.0f;
    }
}

} // namespace WaveShapes
