#include "engine/ExtraFilterNode.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float offThreshold = 0.001f;
constexpr float cutoffBase = 20.0f, cutoffSpan = 1000.0f;
constexpr float resonanceScale = 150.0f;          // resonance value 150 r^2 from the knob r
constexpr double qPerResonance = 0.01 * 24.5;     // Q 0.5 .. 37.25 as the knob goes 0 .. 1
constexpr double baseQ = 0.5;
constexpr float slopeSpan = 24.0f;                // dB per octave at "efSlope" 1
constexpr float formantResonancePerSlope = 3.3333333f;
constexpr float minAppliedSlope = 0.5f, maxAppliedSlope = 24.0f;
constexpr float formantMorph = 0.5f;              // band-pass
constexpr float fullVowelAt = 0.05f;              // the formants fade in over the first 5 % of the knob
constexpr float formantSumScale = 0.5f;

float appliedSlope (float slope) noexcept { return std::clamp (slope, minAppliedSlope, maxAppliedSlope); }
} // namespace

float ExtraFilterNode::cutoffHz (float normalised) noexcept
{
    return cutoffBase * std::pow (cutoffSpan, normalised);
}

void ExtraFilterNode::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    for (auto* f : { &filterLeft, &filterRight, &formantLeft1, &formantLeft2, &formantLeft3,
                     &formantRight1, &formantRight2, &formantRight3 })
        f->setSampleRate (sampleRate);
}

void ExtraFilterNode::reset() noexcept
{
    for (auto* f : { &filterLeft, &filterRight, &formantLeft1, &formantLeft2, &formantLeft3,
                     &formantRight1, &formantRight2, &formantRight3 })
        f->reset();
}

void ExtraFilterNode::buildMainParams (Filter::Params& p) const noexcept
{
    const float r = params[resoParam];
    p.cutoff = cutoffHz (params[cutoffParam]);
    p.resonance = resonanceScale * r * r;
    p.drive = params[driveParam];
    p.morph = params[morphParam];
    p.slope = slopeSpan * params[slopeParam];
}

void ExtraFilterNode::applyMainQAndSlope() noexcept
{
    const float r = params[resoParam];
    const double q = resonanceScale * r * r * qPerResonance + baseQ;
    const float slope = appliedSlope (slopeSpan * params[slopeParam]);
    filterLeft.setQAndSlope (q, slope);
    filterRight.setQAndSlope (q, slope);
}

void ExtraFilterNode::applyFormantQAndSlope (Formants& f) noexcept
{
    const float slope = slopeSpan * params[slopeParam];
    const float resonance = formantResonancePerSlope * slope;
    const double q = resonance * qPerResonance + baseQ;

    f.params.resonance = resonance;
    f.params.drive = 0.0f;
    f.params.morph = formantMorph;
    f.params.slope = slope;
    for (auto* filter : { &formantLeft1, &formantLeft2, &formantLeft3, &formantRight1, &formantRight2, &formantRight3 })
        filter->setQAndSlope (q, appliedSlope (slope));
}

float ExtraFilterNode::formantStep (float y, Filter& f1, Filter& f2, Filter& f3, const Formants& f) noexcept
{
    auto p = f.params;
    p.cutoff = f.at.f1;
    const float b1 = f1.process (y, p);
    p.cutoff = f.at.f2;
    const float b2 = f2.process (y, p);
    p.cutoff = f.at.f3;
    const float b3 = f3.process (y, p);
    return FastMath::tanh (formantSumScale * (b1 + b2 + b3));
}

void ExtraFilterNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load() || params.getCache() == nullptr)
        return;

    params.readBlock();
    Filter::Params main;
    buildMainParams (main);
    applyMainQAndSlope();

    const auto set = VowelTables::vowelSet (vowelSet != nullptr ? vowelSet->load() : 0,
                                            vowelContrast != nullptr && vowelContrast->load());
    Formants formants;
    formants.inUse = params[vowelParam] > offThreshold || params.isActive (vowelParam);
    if (formants.inUse)
    {
        formants.shift = VowelTables::formantShift (params[shiftParam]);
        applyFormantQAndSlope (formants);
        if (params[vowelParam] > offThreshold)
            formants.at = VowelTables::formantsAt (set, params[vowelParam], formants.shift);
    }

    bool followMain = false;
    for (size_t i : { cutoffParam, resoParam, driveParam, morphParam, slopeParam, mixParam })
        followMain = followMain || params.isActive (i);
    const bool followQ = params.isActive (resoParam) || params.isActive (slopeParam);
    const bool followShift = params.isActive (shiftParam);
    const bool followVowel = params.isActive (vowelParam) || followShift;
    const bool followFormantQ = params.isActive (slopeParam);
    const bool followAny = params.anyActive();

    for (int n = 0; n < numSamples; ++n)
    {
        const float xL = left[n], xR = right[n];

        if (followAny)
            params.readActive();
        if (followMain)
        {
            buildMainParams (main);
            if (followQ)
                applyMainQAndSlope();
        }

        float yL = filterLeft.process (xL, main);
        float yR = filterRight.process (xR, main);

        if (formants.inUse)
        {
            if (followShift)
                formants.shift = VowelTables::formantShift (params[shiftParam]);
            if (followFormantQ)
                applyFormantQAndSlope (formants);

            const float v = params[vowelParam];
            if (v > offThreshold)
            {
                if (followVowel)
                    formants.at = VowelTables::formantsAt (set, v, formants.shift);

                const float w = std::min (v / fullVowelAt, 1.0f);
                yL = w * formantStep (yL, formantLeft1, formantLeft2, formantLeft3, formants) + (1.0f - w) * yL;
                yR = w * formantStep (yR, formantRight1, formantRight2, formantRight3, formants) + (1.0f - w) * yR;
            }
        }

        const float mix = params[mixParam];
        left[n] = xL + mix * (yL - xL);
        right[n] = xR + mix * (yR - xR);
    }
}
