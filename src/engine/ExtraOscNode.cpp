/*
 * Adds a pitched oscillator to the given buffers. generate() advances a phase of one cycle per
 * unit, bends its step by frequency modulation and reads the waveform through sampleAt(); the two
 * process methods scale the result and mix it in. Phase and last output carry over between calls,
 * so the wave runs on across blocks, and a call that has nothing to add leaves both untouched.
 */
#include "engine/ExtraOscNode.h"
#include "engine/WaveShapes.h"

#include <algorithm>
#include <cmath>

// Linear from silence at -1 to 0.7079 at 0, then exponential in dB. The pieces meet at 0, where
// the upper one also gives -3 dB; -0.5 gives about 0.354 and 1 about 1.995.
float ExtraOscNode::levelGain (float blend) noexcept
{
    if (blend <= -1.0f)
        return 0.0f;
    if (blend <= 0.0f)
        return unityGainAtZero * (blend + 1.0f);
    return std::pow (10.0f, (boostDbPerLevel * blend - boostDbOffset) / 20.0f);
}

void ExtraOscNode::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
}

void ExtraOscNode::reset() noexcept
{
    phase = 0.0;
    lastOutput = 0.0f;
}

float ExtraOscNode::sampleAt (int currentShape) const noexcept
{
    if (currentShape == shapeMagnetCycle)
    {
        const int length = customTable != nullptr && customLength != nullptr ? *customLength : 0;
        if (length <= 1)
            return 0.0f;
        // The cycle spans length - 1 steps: with 5 entries, phase 0.6 gives x = 2.4, which mixes
        // entries 2 and 3 by 0.6 and 0.4.
        const double x = phase * (length - 1);
        const int i = (int) x;
        // Wrapping a tiny negative phase can round to exactly 1; without this check the
        // interpolation would then read past the table.
        if (i >= length - 1)
            return customTable[length - 1];
        const float f = (float) (x - i);
        return customTable[i] * (1.0f - f) + customTable[i + 1] * f;
    }
    return WaveShapes::oscillator ((float) phase, currentShape);
}

float ExtraOscNode::generate (float* out, int numSamples) noexcept
{
    const int currentShape = shape.load();
    if (currentShape == shapeNone || currentShape == shapeSilence || level <= -1.0f || sampleRate <= 0.0)
        return 0.0f;

    const float g = levelGain (level);
    // Written as a negation so that a NaN gain also ends here.
    if (! (g > 0.0f))
        return 0.0f;

    const int n = std::min (numSamples, maxBlock);
    const float f = frequency * std::exp2 ((detune + (float) (semitonesPerOctave * octave.load()))
                                           / (float) semitonesPerOctave);
    // The magnitude of amFm sets the main oscillator's depth in Hz, and a negative sign adds
    // self-modulation of the same depth: -0.5 at 440 Hz gives 220 Hz for each.
    const float mainDepth = std::abs (amFm) * f;
    const float selfDepth = amFm < 0.0f ? -amFm * f : 0.0f;
    const bool mainFm = std::abs (amFm) > modulationThreshold;
    const bool selfFm = selfDepth > modulationThreshold;
    const double baseIncrement = f / sampleRate;

    for (int i = 0; i < n; ++i)
    {
        double increment = baseIncrement;
        if (mainFm && fmInput != nullptr)
            increment += mainDepth * fmInput[i] / sampleRate;
        if (selfFm)
            increment += selfDepth * lastOutput / sampleRate;

        phase += increment;
        // floor() also wraps a phase driven backwards by strong modulation: -0.1 becomes 0.9.
        phase -= std::floor (phase);

        lastOutput = sampleAt (currentShape);
        out[i] = lastOutput;
    }
    return g;
}

void ExtraOscNode::process (float* buffer, int numSamples) noexcept
{
    float out[maxBlock];
    const int n = std::min (numSamples, maxBlock);
    const float g = generate (out, n);
    if (g <= 0.0f)
        return;
    for (int i = 0; i < n; ++i)
        buffer[i] += g * out[i];
}

void ExtraOscNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    float out[maxBlock];
    const int n = std::min (numSamples, maxBlock);
    const float g = generate (out, n);
    if (g <= 0.0f)
        return;

    // Equal-power pan, -1 fully left.
    const float angle = (pan + 1.0f) * 0.5f * juce::MathConstants<float>::halfPi;
    // At pan 0 the angle is a quarter of pi, so each side gets about 0.707 of the gain.
    const float gainLeft = std::cos (angle) * g;
    const float gainRight = std::sin (angle) * g;
    for (int i = 0; i < n; ++i)
    {
        left[i] += gainLeft * out[i];
        // With one buffer for both sides, a second add would put the signal in twice.
        if (right != left)
            right[i] += gainRight * out[i];
    }
}
