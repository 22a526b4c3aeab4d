#include "engine/PreFilter.h"
#include "engine/FilterTwin.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"
#include "engine/MixHeard.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace
{
constexpr std::array<const char*, 5> paramIds { "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" };

constexpr int maxWholeSkip = 4;

constexpr float curvatureReferenceHz = 261.63f;   // middle C
constexpr float curvatureLimitAtReference = 0.0758f;
constexpr float minCurvatureLimit = 0.0001f;
constexpr float variationShare = 0.5f;

constexpr float minCornerHz = 5.0f, maxCornerHz = 20000.0f;
constexpr float highPassBaseHz = 5.0f, preHighPassSpan = 4000.0f;
constexpr float lowPassBaseHz = 200.0f, preLowPassSpan = 100.0f;
constexpr float fullCutoffAt = 0.05f;             // the cutoff fades in over the first 5 % of either side
constexpr float lowPassResonanceBase = 0.75f;     // and its resonance grows over the first quarter
constexpr float lowPassResonanceRise = 0.75f;
constexpr float lowPassResonanceRiseSpan = 4.0f;
constexpr float cornerSlope = 12.0f;
constexpr float lowPassMorph = 0.0f, highPassMorph = 1.0f;

float holdCorner (float hz) noexcept { return hz >= minCornerHz ? std::min (hz, maxCornerHz) : minCornerHz; }

// std::clamp (v, -1, 1), NaN kept, as one max and one min rather than branches.
float clampBipolar (float v) noexcept
{
    const __m128 low = _mm_max_ss (_mm_set_ss (-1.0f), _mm_set_ss (v));   // -1 > v ? -1 : v
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (1.0f), low));          // 1 < low ? 1 : low
}

// Bounds the second difference x + prev2 - 2 prev1 by the limit and moves the history on.
float limitCurvature (float x, float& prev2, float& prev1, float limit) noexcept
{
    const float d = x + prev2 - 2.0f * prev1;
    const float y = std::abs (d) > limit ? 2.0f * prev1 - prev2 + std::copysign (limit, d) : x;
    prev2 = prev1;
    prev1 = y;
    return y;
}
} // namespace

void PreFilter::bind (ParamCache* cache, ModulationRouter* modRouter,
                      const handover::Relaxed<float>* variationLink) noexcept
{
    paramCache = cache;
    router = modRouter;
    variation = variationLink;
    followed.bind (cache, paramIds, paramIds.size(), { resoParam, mixParam });
    reads.forget();
}

void PreFilter::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
    for (auto* f : { &lowPassLeft, &highPassLeft, &lowPassRight, &highPassRight })
        f->setSampleRate (newSampleRate);
}

void PreFilter::reset() noexcept
{
    for (auto* f : { &lowPassLeft, &highPassLeft, &lowPassRight, &highPassRight })
        f->reset();
    curvePrev2Left = curvePrev1Left = curvePrev2Right = curvePrev1Right = 0.0f;
    cyclePhase = 0.0;
    cycleCount = 0;
    clearWidthSignal();
}

void PreFilter::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    reset();
}

PreFilter::Values PreFilter::currentValues() noexcept
{
    if (paramCache == nullptr)
        return plainValues();

    readStaysOff();
    return followedValues();
}

bool PreFilter::readStaysOff() noexcept
{
    auto readAll = [this] { followed.readAll(); };
    if (! reads.read (*paramCache, pass, VoiceGroup::preFilter, followed.boundEntries(), (int) numParams, readAll))
        offKept = false;
    return offKept;
}

PreFilter::Values PreFilter::followedValues() const noexcept
{
    return { followed[skipParam], followed[curvatureParam], followed[cutoffParam], followed[resoParam],
             followed[mixParam] };
}

void PreFilter::setPlainValues (const Values& v) noexcept
{
    cycleSkip = v.cycleSkip;
    curvature = v.curvature;
    cutoff = v.cutoff;
    resonance = v.resonance;
    dryWet = v.dryWet;
}

//==============================================================================
float PreFilter::highPassHz (float cutoffValue) noexcept
{
    return holdCorner (highPassBaseHz * std::pow (preHighPassSpan, cutoffValue));
}

float PreFilter::lowPassHz (float cutoffValue) noexcept
{
    return holdCorner (lowPassBaseHz * std::pow (preLowPassSpan, cutoffValue + 1.0f));
}

float PreFilter::lowPassResonanceFactor (float cutoffValue) noexcept
{
    return lowPassResonanceBase
           + lowPassResonanceRise * std::min (lowPassResonanceRiseSpan * std::abs (cutoffValue), 1.0f);
}

float PreFilter::curvatureLimit (float hz, float curvatureValue, float variationValue) noexcept
{
    // A waveform that travels far within a cycle relaxes the limit; higher notes bend faster.
    const float c = std::max (variationShare * variationValue, 1.0f);
    const float r = hz / curvatureReferenceHz;
    return std::max (c * (1.0f - curvatureValue) * curvatureLimitAtReference * r * std::sqrt (r), minCurvatureLimit);
}

PreFilter::CutoffSetup PreFilter::setUpCutoff (float cutoffValue, float resonanceKnob) noexcept
{
    CutoffSetup s;
    s.fade = std::min (std::abs (cutoffValue) / fullCutoffAt, 1.0f);
    s.highPass = cutoffValue >= 0.0f;
    s.params.drive = 0.0f;
    s.params.slope = cornerSlope;

    float r = Filter::resonanceValue (resonanceKnob);
    if (s.highPass)
    {
        s.params.cutoff = highPassHz (cutoffValue);
        s.params.morph = highPassMorph;
    }
    else
    {
        r *= lowPassResonanceFactor (cutoffValue);
        s.params.cutoff = lowPassHz (cutoffValue);
        s.params.morph = lowPassMorph;
    }
    s.params.resonance = r;

    const double q = Filter::qOfResonance (r);
    auto& left = s.highPass ? highPassLeft : lowPassLeft;
    auto& right = s.highPass ? highPassRight : lowPassRight;
    left.setQAndSlope (q, cornerSlope);
    right.setQAndSlope (q, cornerSlope);
    return s;
}

bool PreFilter::stepCycle (float skip) noexcept
{
    const float amount = std::abs (skip);
    // A pitch modulated past the sample rate steps more than a cycle at once: the phase still
    // wraps into one cycle, so that the skip keeps cutting its share of it.
    cyclePhase += (double) frequency / sampleRate;

    if (amount <= 1.0f)
    {
        // Every second cycle loses its last (skip > 0) or first (skip < 0) part.
        if (cyclePhase >= 1.0)
        {
            cyclePhase -= std::floor (cyclePhase);
            cycleCount = (cycleCount + 1) % 2;
        }
        if (cycleCount != 1)
            return false;
        return skip > 0.0f ? cyclePhase >= 1.0 - amount : cyclePhase < amount;
    }

    // n silent cycles, then one that plays.
    const int n = (int) std::min (amount, (float) maxWholeSkip);
    if (cyclePhase >= 1.0)
    {
        cyclePhase -= std::floor (cyclePhase);
        if (++cycleCount > n)
            cycleCount = 0;
    }
    return cycleCount < n;
}

void PreFilter::clearWidthSignal() noexcept
{
    if (! widthSignalMuted)
        return;
    widthSignal.fill (0.0f);
    widthSignalMuted = false;
}

//==============================================================================
void PreFilter::process (float* buffer, int numSamples) noexcept
{
    if (paramCache != nullptr && readStaysOff())
        return;
    run<false, true> (buffer, buffer, numSamples);
}

void PreFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    // In a pass whose group holds where this stage read it, the stage is as off as it left it, without a call.
    if (offKept && paramCache != nullptr && reads.standsInPass (pass, VoiceGroup::preFilter))
        return;
    processStereoRead (left, right, numSamples);
}

void PreFilter::processStereoRead (float* left, float* right, int numSamples) noexcept
{
    if (paramCache != nullptr && readStaysOff())
        return;
    if (right == left || right == nullptr)
        run<false, false> (left, left, numSamples);
    else
        run<true, false> (left, right, numSamples);
}

bool PreFilter::shapesNothing (const Values& v) noexcept
{
    return ! (std::abs (v.cycleSkip) >= offThreshold) && ! (v.curvature >= offThreshold)
           && ! (std::abs (v.cutoff) >= offThreshold);
}

template <bool stereo, bool monoBlend>
void PreFilter::run (float* left, float* right, int numSamples) noexcept
{
    // The caller has read the block values.
    const bool cached = paramCache != nullptr;
    const Values v = cached ? followedValues() : plainValues();

    // A dry voice passes untouched, but its shapings run on, so that a mix put back meets the
    // filters where they would be and not ringing with what they held when it left. A display
    // frame starts from rest and leaves them out.
    const bool dry = ! mixHeard (v.dryWet);
    const bool idle = shapesNothing (v);
    const bool unheard = dry && ! idle && ! monoBlend;
    const bool off = idle || (dry && ! unheard);
    if (numSamples < 1 || off)
    {
        clearWidthSignal();
        offKept = cached && off;
        return;
    }
    if (unheard)
        runUnheard<stereo> (left, right, numSamples, v);
    else
        shape<stereo, monoBlend> (left, right, numSamples, v);
}

template <bool stereo>
void PreFilter::runUnheard (const float* left, const float* right, int numSamples, const Values& v) noexcept
{
    float unheardLeft[unheardChunk], unheardRight[unheardChunk];
    const int32_t blockStart = blockOffset;
    for (int start = 0; start < numSamples; start += unheardChunk)
    {
        const int n = std::min (unheardChunk, numSamples - start);
        std::copy_n (left + start, n, unheardLeft);
        std::copy_n (right + start, n, unheardRight);
        blockOffset = blockStart + start;
        shape<stereo, false> (unheardLeft, stereo ? unheardRight : unheardLeft, n, v);
    }
    blockOffset = blockStart;
    // Nothing was heard, nothing muted.
    clearWidthSignal();
}

template <bool stereo, bool monoBlend>
void PreFilter::shape (float* left, float* right, int numSamples, Values v) noexcept
{
    const bool cached = paramCache != nullptr;

    Following follow;
    follow.any = cached && followed.anyActive();
    follow.curvature = cached && followed.isActive (curvatureParam);
    follow.cutoff = cached && (followed.isActive (cutoffParam) || followed.isActive (resoParam));
    follow.variation = variation != nullptr ? variation->load() : 0.0f;

    float limit = curvatureLimit (frequency, v.curvature, follow.variation);
    CutoffSetup corner = setUpCutoff (v.cutoff, v.resonance);

    if (! follow.any && ! (std::abs (v.cycleSkip) > offThreshold) && std::abs (v.cutoff) > offThreshold
        && runSteady<stereo, monoBlend> (left, right, numSamples, v, limit, corner))
        return;

    // While both sides carry the same signal through stages in the same state, the right
    // side is the left one: it is shaped once and copied.
    const bool twinFollows = stereo && std::memcmp (left, right, sizeof (float) * (size_t) numSamples) == 0
                             && std::memcmp (&curvePrev1Left, &curvePrev1Right, sizeof (float)) == 0
                             && std::memcmp (&curvePrev2Left, &curvePrev2Right, sizeof (float)) == 0
                             && sameFilterState (lowPassLeft, lowPassRight) && sameFilterState (highPassLeft, highPassRight);

    for (int i = 0; i < numSamples; ++i)
    {
        if (follow.any)
            followSample (i, follow, v, limit, corner);
        shapeSample<stereo, monoBlend> (left, right, i, v, limit, corner, twinFollows);
    }

    if (twinFollows)
    {
        curvePrev1Right = curvePrev1Left;
        curvePrev2Right = curvePrev2Left;
        lowPassRight = lowPassLeft;
        highPassRight = highPassLeft;
    }
}

// The controls that modulation moves, at sample i, and what they set up.
void PreFilter::followSample (int i, const Following& follow, Values& v, float& limit, CutoffSetup& corner) noexcept
{
    if (router != nullptr)
        router->currentSample = blockOffset + i;
    followed.readActive();
    v = { followed[skipParam], followed[curvatureParam], followed[cutoffParam], followed[resoParam],
          followed[mixParam] };
    if (follow.curvature)
        limit = curvatureLimit (frequency, v.curvature, follow.variation);
    if (follow.cutoff)
        corner = setUpCutoff (v.cutoff, v.resonance);
}

// One sample through the three shapings, the dry/wet mix and the clamp.
template <bool stereo, bool monoBlend>
void PreFilter::shapeSample (float* left, float* right, int i, const Values& v, float limit,
                             const CutoffSetup& corner, bool twinFollows) noexcept
{
    float xL = left[i];
    float xR = stereo ? right[i] : 0.0f;

    bool muted = false;
    if (std::abs (v.cycleSkip) > offThreshold)
    {
        muted = stepCycle (v.cycleSkip);
        if (muted)
        {
            // The dry part below keeps these scaled values too.
            xL *= 1.0f - v.dryWet;
            xR *= 1.0f - v.dryWet;
        }
    }
    // The display voice runs frames longer than the signal's buffer.
    if (i < widthSignalSize)
    {
        widthSignal[(size_t) i] = muted ? 1.0f : 0.0f;
        widthSignalMuted = widthSignalMuted || muted;
    }

    float yL = xL, yR = xR;

    if (v.curvature > offThreshold)
    {
        const float limitedL = limitCurvature (yL, curvePrev2Left, curvePrev1Left, limit);
        if constexpr (monoBlend)
        {
            const float share = v.curvature < 0.5f ? 4.0f * v.curvature * v.curvature : 1.0f;
            yL = onePole (yL, limitedL, share);
        }
        else
        {
            yL = limitedL;
        }
        if (twinFollows)
            yR = yL;
        else if constexpr (stereo)
            yR = limitCurvature (yR, curvePrev2Right, curvePrev1Right, limit);
    }

    if (std::abs (v.cutoff) > offThreshold)
    {
        auto& filterL = corner.highPass ? highPassLeft : lowPassLeft;
        float fL = yL, fR = yR;
        if (stereo && ! twinFollows)
            filterL.processPair (corner.highPass ? highPassRight : lowPassRight, fL, fR, corner.params);
        else
            fL = fR = filterL.process (yL, corner.params);
        yL = corner.fade * fL + (1.0f - corner.fade) * yL;
        yR = corner.fade * fR + (1.0f - corner.fade) * yR;
    }

    left[i] = std::clamp (v.dryWet * yL + (1.0f - v.dryWet) * xL, -1.0f, 1.0f);
    if constexpr (stereo)
        right[i] = std::clamp (v.dryWet * yR + (1.0f - v.dryWet) * xR, -1.0f, 1.0f);
}

template <bool stereo, bool monoBlend>
bool PreFilter::runSteady (float* left, float* right, int numSamples, const Values& v, float limit,
                           const CutoffSetup& corner) noexcept
{
    // Block constants and the limiter's history live in locals: the stores to the buffers
    // could otherwise alias them and force a reload every sample.
    const float share = v.curvature < 0.5f ? 4.0f * v.curvature * v.curvature : 1.0f;
    const float fade = corner.fade, keep = 1.0f - corner.fade, wet = v.dryWet, dry = 1.0f - v.dryWet;
    float prev2L = curvePrev2Left, prev1L = curvePrev1Left, prev2R = curvePrev2Right, prev1R = curvePrev1Right;
    float shapedL = 0.0f, shapedR = 0.0f;   // the curvature limiter's output, before the filter

    auto& filterL = corner.highPass ? highPassLeft : lowPassLeft;
    auto& filterR = corner.highPass ? highPassRight : lowPassRight;

    // One loop with the limiter and one without. The constants are copied into the functions,
    // which the filter copies again, so that they stay in registers.
    const auto runWith = [&] (auto curveTag) noexcept
    {
        constexpr bool curve = decltype (curveTag)::value;
        const auto input = [&prev2L, &prev1L, &prev2R, &prev1R, &shapedL, &shapedR, left, right, limit,
                            share] (int i, float& fL, float& fR) noexcept
        {
            float yL = left[i], yR = stereo ? right[i] : 0.0f;
            if constexpr (curve)
            {
                const float limitedL = limitCurvature (yL, prev2L, prev1L, limit);
                if constexpr (monoBlend)
                    yL = onePole (yL, limitedL, share);
                else
                    yL = limitedL;
                if constexpr (stereo)
                    yR = limitCurvature (yR, prev2R, prev1R, limit);
            }
            if constexpr (curve)
            {
                shapedL = yL;
                shapedR = yR;
            }
            fL = yL;
            fR = stereo ? yR : yL;
        };
        // Without the limiter the filter's input is the sample itself, still in the buffer.
        const auto output = [&shapedL, &shapedR, left, right, fade, keep, wet, dry] (int i, float fL, float fR) noexcept
        {
            const float yL = fade * fL + keep * (curve ? shapedL : left[i]);
            left[i] = clampBipolar (wet * yL + dry * left[i]);
            if constexpr (stereo)
            {
                const float yR = fade * fR + keep * (curve ? shapedR : right[i]);
                right[i] = clampBipolar (wet * yR + dry * right[i]);
            }
        };
        return filterL.runPair (stereo ? &filterR : nullptr, numSamples, corner.params.drive, corner.params.morph,
                                corner.params.cutoff, input, output);
    };
    const bool ran = v.curvature > offThreshold ? runWith (std::true_type {}) : runWith (std::false_type {});
    if (! ran)
        return false;
    curvePrev2Left = prev2L; curvePrev1Left = prev1L;
    curvePrev2Right = prev2R; curvePrev1Right = prev1R;

    // Nothing was muted: the part of the width signal this block covers reads 0.
    if (widthSignalMuted)
        std::fill_n (widthSignal.begin(), std::min (numSamples, widthSignalSize), 0.0f);
    return true;
}
