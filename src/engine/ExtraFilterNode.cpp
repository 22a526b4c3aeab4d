/*
 * Runs a stereo signal in place through a pair of filters and then, while the vowel parameter is
 * in use, through a formant bank, and blends the result with the untouched input. Each block reads
 * its parameters once and notes which of them are active, so that the sample loop recomputes only
 * what depends on those. If the switch is off or unset, or no parameter cache is bound, the
 * buffers stay as they were.
 */
#include "engine/ExtraFilterNode.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float efSlopeSpan = 24.0f;                // dB per octave at "efSlope" 1
} // namespace

void ExtraFilterNode::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    filterLeft.setSampleRate (sampleRate);
    filterRight.setSampleRate (sampleRate);
    formants.setSampleRate (sampleRate);
}

void ExtraFilterNode::reset() noexcept
{
    filterLeft.reset();
    filterRight.reset();
    formants.reset();
}

void ExtraFilterNode::buildMainParams (Filter::Params& p) const noexcept
{
    const float r = params[resoParam];
    p.cutoff = Filter::cutoffOfKnob (params[cutoffParam]);
    p.resonance = Filter::resonanceValue (r);
    p.drive = params[driveParam];
    p.morph = params[morphParam];
    p.slope = efSlopeSpan * params[slopeParam];
}

// Kept apart from buildMainParams() so that the sample loop redoes it only for an active resonance
// or slope, not for a moving cutoff or drive. Both sides get the same values.
void ExtraFilterNode::applyMainQAndSlope() noexcept
{
    const float r = params[resoParam];
    const double q = Filter::qOfResonance (Filter::resonanceValue (r));
    const float slope = Filter::ownerSlope (efSlopeSpan * params[slopeParam]);
    filterLeft.setQAndSlope (q, slope);
    filterRight.setQAndSlope (q, slope);
}

void ExtraFilterNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load() || params.getCache() == nullptr)
        return;

    // Has to come before buildMainParams() and applyMainQAndSlope(), which take their values from
    // params.
    params.readBlock();
    Filter::Params main;
    buildMainParams (main);
    applyMainQAndSlope();

    const auto set = VowelTables::vowelSet (vowelSet != nullptr ? vowelSet->load() : 0,
                                            vowelContrast != nullptr && vowelContrast->load());
    // An active vowel parameter counts as in use even at or below the threshold, because it may
    // rise above it within the block.
    const bool vowelInUse = params[vowelParam] > offThreshold || params.isActive (vowelParam);
    if (vowelInUse)
    {
        formants.setShift (params[shiftParam]);
        formants.setSlope (efSlopeSpan * params[slopeParam]);
        if (params[vowelParam] > offThreshold)
            formants.moveTo (set, params[vowelParam]);
    }

    bool followMain = false;
    for (size_t i : { cutoffParam, resoParam, driveParam, morphParam, slopeParam, mixParam })
        followMain = followMain || params.isActive (i);
    const bool followQ = params.isActive (resoParam) || params.isActive (slopeParam);
    const bool followShift = params.isActive (shiftParam);
    // The shift is included so that each per-sample setShift() is followed by a moveTo() while the
    // vowel is above the threshold.
    const bool followVowel = params.isActive (vowelParam) || followShift;
    const bool followFormantQ = params.isActive (slopeParam);
    const bool followAny = params.anyActive();

    for (int n = 0; n < numSamples; ++n)
    {
        // process() passes one buffer as both sides, so both inputs are read before either output
        // is written.
        const float xL = left[n], xR = right[n];

        if (followAny)
            params.readActive();
        if (followMain)
        {
            buildMainParams (main);
            if (followQ)
                applyMainQAndSlope();
        }

        float yL = xL, yR = xR;
        filterLeft.processPair (filterRight, yL, yR, main);

        if (vowelInUse)
        {
            if (followShift)
                formants.setShift (params[shiftParam]);
            if (followFormantQ)
                formants.setSlope (efSlopeSpan * params[slopeParam]);

            const float v = params[vowelParam];
            // Tested per sample: where an active vowel falls to the threshold, the filter output
            // goes on without formants.
            if (v > offThreshold)
            {
                if (followVowel)
                    formants.moveTo (set, v);
                formants.apply (yL, yR, v);
            }
        }

        const float mix = params[mixParam];
        // Mix 0 returns the input and 1 the processed signal; an input of 0.8 and a filtered 0.4
        // at mix 0.25 give 0.7.
        left[n] = xL + mix * (yL - xL);
        right[n] = xR + mix * (yR - xR);
    }
}
