#include "engine/FilterNode.h"
#include "engine/OnePole.h"
#include "engine/CpuFeatures.h"
#include "engine/FilterTwin.h"
#include "engine/FilterNodeKernels.h"
#include "processor/CpuMeter.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"
#include "engine/MixHeard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float filterSlopeSpan = 24.0f;           // dB per octave at "filterSlope" 1
constexpr float timingKeep = 0.9f;           // smoothing of the diagnostic times

using Clock = std::chrono::steady_clock;

void smooth (handover::Relaxed<float>& cell, float micros) noexcept
{
    cell = onePole (cell.load(), micros, 1.0f - timingKeep);
}

// The envelope scales the normalised cutoff; a negative depth inverts the envelope.
float envelopedCutoffNorm (float cutoffNorm, float depth, float envelopeValue) noexcept
{
    return cutoffNorm * std::abs (depth) * (depth < 0.0f ? 1.0f - envelopeValue : envelopeValue);
}

float holdCutoff (float hz) noexcept
{
    constexpr auto lowest = (float) Filter::minCutoff, highest = (float) Filter::maxCutoff;
    return hz >= lowest ? std::min (hz, highest) : lowest;   // also catches NaN
}
} // namespace

// The definition of the envelope scan; its AVX2 form is in FilterNodeAvx2.cpp.
bool envelopeScan::differsScalar (const float* env, float value, int from, int n) noexcept
{
    unsigned differs = 0;
    for (int i = from; i < n; ++i)
        differs |= env[i] != value ? 1u : 0u;
    return differs != 0;
}

void FilterNode::bind (const Links& links) noexcept
{
    paramCache = links.paramCache;
    router = links.router;
    envelope = links.envelope;
    vowelSet = links.vowelSet;
    vowelContrast = links.vowelContrast;
    followed.bind (paramCache, paramIds, depthParam, { resoParam, driveParam, morphParam, slopeParam, mixParam });
    reads.forget();
    steadyKept = heldPairKept = false;
}

void FilterNode::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    settleState();
    filterLeft.setSampleRate (sampleRate);
    filterRight.setSampleRate (sampleRate);
    formants.setSampleRate (sampleRate);
    steadyKept = heldPairKept = false;
}

void FilterNode::reset() noexcept
{
    stateHome = StateHome::filters;
    filterLeft.reset();
    filterRight.reset();
    formants.reset();
}

void FilterNode::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    reset();
}

float FilterNode::cutoffHz (float cutoffNorm, float depth, float envelopeValue) noexcept
{
    return holdCutoff (Filter::cutoffOfKnob (envelopedCutoffNorm (cutoffNorm, depth, envelopeValue)));
}

float FilterNode::cutoffOfExponent (float exponent) noexcept
{
    // The power is taken again only when the exponent moved, across blocks too: a held
    // envelope and knob hold one cutoff.
    if (exponent != lastExponent)
    {
        lastExponent = exponent;
        lastCutoff = holdCutoff (Filter::cutoffOfKnob (exponent));
    }
    return lastCutoff;
}

void FilterNode::takeMainValues() noexcept
{
    params.resonance = Filter::resonanceValue (followed[resoParam]);
    params.drive = followed[driveParam];
    params.morph = followed[morphParam];
    params.slope = filterSlopeSpan * followed[slopeParam];
}

void FilterNode::applyMainQAndSlope() noexcept
{
    const double q = Filter::qOfResonance (params.resonance);
    const float slope = Filter::ownerSlope (params.slope);
    filterLeft.setQAndSlope (q, slope);
    filterRight.setQAndSlope (q, slope);
}

void FilterNode::process (float* buffer, int numSamples) noexcept
{
    run<false> (buffer, buffer, numSamples);
}

void FilterNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    const bool stereo = right != left && right != nullptr;
    // In a pass whose filter group holds where this stage read it, on what its last steady block
    // set up for the envelope value it still holds: the held run without the set-up's look and calls.
    if (heldPairKept && steadyKept && ! timed && numSamples > 0 && paramCache != nullptr
        && reads.standsInPass (pass, VoiceGroup::filter) && envelopeHoldsAt (heldEnvelope, numSamples))
    {
        filterLeft.clearCoefficientUpdates();
        if (stereo)
            runHeld<true> (left, right, numSamples, followed[mixParam]);
        else
            runHeld<false> (left, left, numSamples, followed[mixParam]);
        coefficientUpdates = 0;
        return;
    }
    processStereoRead (left, right, numSamples);
}

void FilterNode::processStereoRead (float* left, float* right, int numSamples) noexcept
{
    if (right == left || right == nullptr)
        run<false> (left, left, numSamples);
    else
        run<true> (left, right, numSamples);
}

template <bool stereo>
void FilterNode::run (float* left, float* right, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    const auto t0 = timed ? Clock::now() : Clock::time_point {};
    const bool cached = paramCache != nullptr;
    auto readAll = [this] { followed.readAll(); };
    const bool kept = cached && reads.read (*paramCache, pass, VoiceGroup::filter, followed.boundEntries(), (int) numParams, readAll);
    // Every setting and the envelope value are those of the last block, which ran steady on a
    // held envelope (so it was not dry): the filters run on what it set up.
    if (kept && heldPairKept && steadyKept && envelopeHoldsAt (heldEnvelope, numSamples))
    {
        filterLeft.clearCoefficientUpdates();
        runHeld<stereo> (left, right, numSamples, followed[mixParam]);
        if (timed)
            finishBlock (t0, Clock::now());
        else
            coefficientUpdates = 0;
        return;
    }
    runBlock<stereo> (left, right, numSamples, kept, t0);
}

template <bool stereo>
void FilterNode::runBlock (float* left, float* right, int numSamples, bool kept, Clock::time_point t0) noexcept
{
    settleState();
    // A dry block passes untouched, but the filters run on, so that a mix put back meets them
    // where they would be and not ringing with what they held when it left.
    if (paramCache != nullptr && ! mixHeard (followed[mixParam]))
        runUnheard<stereo> (left, right, numSamples, kept, t0);
    else
        runFiltered<stereo> (left, right, numSamples, kept, t0);
}

template <bool stereo>
void FilterNode::runUnheard (const float* left, const float* right, int numSamples, bool kept,
                             Clock::time_point t0) noexcept
{
    float unheardLeft[unheardChunk], unheardRight[unheardChunk];
    const float* const blockEnvelope = envelope;
    const int32_t blockStart = blockOffset;
    for (int start = 0; start < numSamples; start += unheardChunk)
    {
        const int n = std::min (unheardChunk, numSamples - start);
        std::copy_n (left + start, n, unheardLeft);
        std::copy_n (right + start, n, unheardRight);
        envelope = blockEnvelope != nullptr ? blockEnvelope + start : nullptr;
        blockOffset = blockStart + start;
        runFiltered<stereo> (unheardLeft, stereo ? unheardRight : unheardLeft, n, kept && start == 0, t0);
    }
    envelope = blockEnvelope;
    blockOffset = blockStart;
    // The held runs write the voice's samples: the next block sets up afresh.
    steadyKept = false;
}

template <bool stereo>
void FilterNode::runFiltered (float* left, float* right, int numSamples, bool kept, Clock::time_point t0) noexcept
{
    const bool cached = paramCache != nullptr;
    float dryWet = 1.0f, depth = 1.0f, vowel = 0.0f;

    if (cached)
    {
        dryWet = followed[mixParam];
        depth = followed.has (depthParam) ? followed[depthParam] : 1.0f;
        if (kept && steadyKept)
        {
            filterLeft.clearCoefficientUpdates();
            if (runSteady<stereo> (left, right, numSamples, depth, dryWet))
            {
                finishBlock (t0, timed ? Clock::now() : Clock::time_point {});
                return;
            }
        }
        lastCutoffNorm = followed[cutoffParam];
        takeMainValues();
        vowel = followed[vowelParam];
    }
    steadyKept = false;

    const bool vowelInUse = cached && (vowel > offThreshold || followed.isActive (vowelParam));
    VowelTables::VowelSet set {};
    if (vowelInUse)
        setUpFormants (set, vowel);

    applyMainQAndSlope();
    filterLeft.clearCoefficientUpdates();
    const Following follow = followingFor (cached, vowelInUse);

    const auto t1 = timed ? Clock::now() : Clock::time_point {};

    if (! follow.any && ! vowelInUse && runSteady<stereo> (left, right, numSamples, depth, dryWet))
    {
        steadyKept = cached;
        finishBlock (t0, t1);
        return;
    }

    // While both sides carry the same signal through filters in the same state, the right
    // side is the left one: it is filtered once and copied.
    const bool twinFollows = stereo && ! vowelInUse && std::memcmp (left, right, sizeof (float) * (size_t) numSamples) == 0
                             && sameFilterState (filterLeft, filterRight);

    for (int i = 0; i < numSamples; ++i)
    {
        if (follow.any)
            followSample (i, follow, dryWet);
        filterSample<stereo> (left, right, i, depth, dryWet, follow, set, twinFollows);
    }

    if (twinFollows)
        filterRight = filterLeft;

    finishBlock (t0, t1);
}

void FilterNode::setUpFormants (VowelTables::VowelSet& set, float vowel) noexcept
{
    set = VowelTables::vowelSet (vowelSet != nullptr ? vowelSet->load() : 0,
                                 vowelContrast != nullptr && vowelContrast->load());
    formants.setShift (followed[shiftParam]);
    formants.setSlope (params.slope);
    if (vowel > offThreshold)
        formants.moveTo (set, vowel);
}

FilterNode::Following FilterNode::followingFor (bool cached, bool vowelInUse) const noexcept
{
    Following f;
    f.vowels = vowelInUse;
    f.any = cached && followed.anyActive();
    f.cutoff = cached && followed.isActive (cutoffParam);
    f.main = cached && (followed.isActive (driveParam) || followed.isActive (morphParam));
    f.q = cached && (followed.isActive (resoParam) || followed.isActive (slopeParam));
    f.mix = cached && followed.isActive (mixParam);
    f.shift = vowelInUse && followed.isActive (shiftParam);
    f.formantSlope = vowelInUse && followed.isActive (slopeParam);
    f.formants = vowelInUse && (followed.isActive (vowelParam) || f.shift);
    return f;
}

// The controls that modulation moves, at sample i.
void FilterNode::followSample (int i, const Following& follow, float& dryWet) noexcept
{
    if (router != nullptr)
        router->currentSample = blockOffset + i;
    followed.readActive();
    if (follow.cutoff)
        lastCutoffNorm = followed[cutoffParam];
    if (follow.main || follow.q)
        takeMainValues();
    if (follow.q)
        applyMainQAndSlope();
    if (follow.mix)
        dryWet = followed[mixParam];
}

// One sample: the cutoff the envelope moves, the filter, the formants, the dry/wet mix.
template <bool stereo>
void FilterNode::filterSample (float* left, float* right, int i, float depth, float dryWet, const Following& follow,
                               const VowelTables::VowelSet& set, bool twinFollows) noexcept
{
    params.cutoff = cutoffOfExponent (envelopedCutoffNorm (lastCutoffNorm, depth, envelope != nullptr ? envelope[i] : 0.0f));

    const float xL = left[i];
    const float xR = stereo ? right[i] : 0.0f;
    float yL = xL, yR = xR;
    if (stereo && ! twinFollows)
        filterLeft.processPair (filterRight, yL, yR, params);
    else
        yL = yR = filterLeft.process (xL, params);

    if (follow.vowels)
    {
        if (follow.shift)
            formants.setShift (followed[shiftParam]);
        if (follow.formantSlope)
            formants.setSlope (params.slope);

        const float v = followed[vowelParam];
        if (v > offThreshold)
        {
            if (follow.formants)
                formants.moveTo (set, v);
            if constexpr (stereo)
                formants.apply (yL, yR, v);
            else
                yL = formants.apply (yL, v);
        }
    }

    left[i] = xL + dryWet * (yL - xL);
    if constexpr (stereo)
        right[i] = xR + dryWet * (yR - xR);
}

bool FilterNode::envelopeHoldsAt (float value, int numSamples) const noexcept
{
    if (envelope == nullptr)
        return value == 0.0f;
    return ! envelopeScan::differs (envelope, value, 0, numSamples, cpuHasAvx2);
}

template <bool stereo>
void FilterNode::runHeld (float* left, float* right, int numSamples, float dryWet) noexcept
{
    // The loop takes the mix from the followed values it came from, reloaded after each store,
    // rather than from a register it needs for the filters.
    jassert (dryWet == followed[mixParam]);
    juce::ignoreUnused (dryWet);
    const auto input = [left, right] (int i, float& xL, float& xR) noexcept
    {
        xL = left[i];
        xR = right[i];
    };
    // The output side takes the samples again rather than keeping the input's in registers
    // through the filters: the same pointers, hidden from the compiler.
    float* outLeft = left;
    float* outRight = right;
    asm ("" : "+r" (outLeft), "+r" (outRight));
    const auto output = [this, outLeft, outRight] (int i, float yL, float yR) noexcept
    {
        outLeft[i] += followed[mixParam] * (yL - outLeft[i]);
        if constexpr (stereo)
            outRight[i] += followed[mixParam] * (yR - outRight[i]);
    };
    constexpr auto home = stereo ? StateHome::heldStereo : StateHome::heldMono;
    if (stateHome != home)
    {
        settleState();
        filterLeft.takeState (stereo ? &filterRight : nullptr, heldState);
        stateHome = home;
    }
    Filter::runHeld (heldState, numSamples, heldPair, input, output);
}

void FilterNode::settleState() noexcept
{
    if (stateHome != StateHome::filters)
        filterLeft.giveState (stateHome == StateHome::heldStereo ? &filterRight : nullptr, heldState);
    stateHome = StateHome::filters;
}

template <bool stereo>
bool FilterNode::runSteady (float* left, float* right, int numSamples, float depth, float dryWet) noexcept
{
    // Only the envelope moves the cutoff here: a held envelope holds one cutoff for the block.
    const float* env = envelope;
    const float first = env != nullptr ? env[0] : 0.0f;
    bool moving = false;
    // A moving envelope shows at its second sample; a held one is scanned whole.
    if (env != nullptr)
        moving = numSamples > 1 && (env[1] != first || envelopeScan::differs (env, first, 2, numSamples, cpuHasAvx2));

    const float scale = lastCutoffNorm * std::abs (depth);
    const bool inverted = depth < 0.0f;
    const auto cutoffAt = [&] (int i) noexcept
    {
        const float e = env != nullptr ? env[i] : 0.0f;
        return cutoffOfExponent (scale * (inverted ? 1.0f - e : e));
    };
    const auto input = [&] (int i, float& xL, float& xR) noexcept
    {
        xL = left[i];
        xR = right[i];
    };
    const auto output = [&] (int i, float yL, float yR) noexcept
    {
        left[i] += dryWet * (yL - left[i]);
        if constexpr (stereo)
            right[i] += dryWet * (yR - right[i]);
    };

    Filter* twin = stereo ? &filterRight : nullptr;
    heldPairKept = false;
    const bool ran = moving ? filterLeft.runPair (twin, numSamples, params.drive, params.morph, cutoffAt, input, output)
                            : filterLeft.runPair (twin, numSamples, params.drive, params.morph, cutoffAt (0), input,
                                                  output, &heldPair);
    if (! ran)
        return false;
    heldPairKept = ! moving;
    heldEnvelope = first;
    params.cutoff = lastCutoff;
    return true;
}

void FilterNode::finishBlock (Clock::time_point t0, Clock::time_point t1) noexcept
{
    if (timed)
    {
        const auto t2 = Clock::now();
        smooth (setupMicros, microsBetween (t0, t1));
        smooth (loopMicros, microsBetween (t1, t2));
    }
    coefficientUpdates = filterLeft.getCoefficientUpdates();
}
