#include "engine/Chorus.h"
#include "engine/EngineConstants.h"
#include "engine/MixHeard.h"
#include "engine/Wrap.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minRateHz = 0.1, rateSpanHz = 1.9;

// Tone filter: a high-pass 20 Hz .. 12 kHz as the knob goes 0 .. 1, a low-pass
// 20 kHz .. 100 Hz as it goes 0 .. -1.
constexpr float toneHighPassBase = 20.0f, toneHighPassSpan = 600.0f;
constexpr float toneLowPassBase = 20000.0f, toneLowPassSpan = 0.005f;
constexpr float minCutoff = 20.0f, maxCutoff = 20000.0f;
constexpr float toneSlope = 12.0f;
} // namespace

void Chorus::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    toneFilterLeft.setSampleRate (sampleRate);
    toneFilterRight.setSampleRate (sampleRate);
}

void Chorus::reset() noexcept
{
    lfoPhase = 0.0;
    toneFilterLeft.reset();
    toneFilterRight.reset();
    bufferLeft.fill (0.0f);
    bufferRight.fill (0.0f);
    writeIndex = 0;
}

float Chorus::toneCutoff (float filter) noexcept
{
    const float hz = filter > 0.0f ? toneHighPassBase * std::pow (toneHighPassSpan, filter)
                                   : toneLowPassBase * std::pow (toneLowPassSpan, -filter);
    return hz >= minCutoff ? std::min (hz, maxCutoff) : minCutoff;
}

float Chorus::readTap (const std::array<float, lineLength>& line, double position) const noexcept
{
    const double whole = std::floor (position);
    const auto i = (int) whole;
    const auto frac = (float) (position - whole);
    const float a = line[(size_t) (i & lineMask)];
    const float b = line[(size_t) ((i + 1) & lineMask)];
    return a * (1.0f - frac) + b * frac;
}

void Chorus::process (float* left, float* right, int numSamples, const Params& params) noexcept
{
    // The line, oscillator and tone filter run at any amount, so that an amount put back hears
    // what they would hold then; below the threshold the samples are left as they are.
    const bool heard = mixHeard (params.amount);
    const bool toneOn = std::abs (params.filter) > offThreshold;
    Filter::Params tone;
    if (toneOn)
    {
        if (params.filter != lastFilter)
        {
            lastFilter = params.filter;
            lastCutoff = toneCutoff (params.filter);
        }
        tone.cutoff = lastCutoff;
        tone.morph = params.filter > 0.0f ? 1.0f : 0.0f;
        tone.slope = toneSlope;
    }

    const double baseDelay = baseDelaySeconds * sampleRate;
    // Detune modulated past its knob may swing a tap up to the write position, never beyond it:
    // there it would read the far end of the line.
    const double depth = std::clamp (depthSeconds * sampleRate * params.detune, -baseDelay, baseDelay);
    const double phaseStep = (minRateHz + rateSpanHz * params.rate) / sampleRate;
    const float amount = params.amount;
    const float dryGain = 1.0f - 0.5f * amount;

    for (int n = 0; n < numSamples; ++n)
    {
        const float xL = left[n], xR = right[n];

        // A rate modulated below its knob runs the oscillator backwards: the phase wraps at
        // both ends, or the taps would wander out of their window through the whole line.
        advanceCycle (lfoPhase, phaseStep);
        const double m = depth * (4.0 * std::abs (lfoPhase - 0.5) - 1.0);

        const float fL = toneOn ? toneFilterLeft.process (xL, tone) : xL;
        const float fR = toneOn ? toneFilterRight.process (xR, tone) : xR;
        bufferLeft[(size_t) writeIndex] = fL;
        bufferRight[(size_t) writeIndex] = fR;

        // The two sides are modulated in opposite directions.
        double pL = writeIndex - (baseDelay + m);
        double pR = writeIndex - (baseDelay - m);
        if (pL < 0.0)
            pL += lineLength;
        if (pR < 0.0)
            pR += lineLength;

        const float tapL = readTap (bufferLeft, pL);
        const float tapR = readTap (bufferRight, pR);

        writeIndex = (writeIndex + 1) & lineMask;

        // Only the filtered part is delayed and reduced; x - f passes untouched.
        if (heard)
        {
            left[n] = tapL * amount + fL * dryGain + (xL - fL);
            right[n] = tapR * amount + fR * dryGain + (xR - fR);
        }
    }
}

void ChorusNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load() || params.getCache() == nullptr)
        return;

    params.readBlock();
    if (! params.anyActive())
    {
        engine.process (left, right, numSamples, current());
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        params.readActive();
        engine.process (left + n, right + n, 1, current());
    }
}
