#include "engine/EnvelopeNode.h"
#include "engine/ScaleCurves.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <cmath>
#include <limits>

void EnvelopeNode::setParamCache (ParamCache* cache)
{
    paramCache = cache;
    depthEntry = cache != nullptr ? cache->getEntry ("envDepth") : nullptr;
}

void EnvelopeNode::reset() noexcept
{
    fadeLevel = 0.0f;
    fadeStarted = false;
}

void EnvelopeNode::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    fadeLevel = 1.0f;
    fadeStarted = false;
}

float EnvelopeNode::nextGain (float curve, float depth) noexcept
{
    float g = depth >= 0.0f ? std::abs (depth) * curve : std::abs (depth) * (1.0f - curve);
    if (! std::isfinite (g))
        g = 0.0f;

    if (! fadeStarted)
    {
        if (env1Link != nullptr && ! env1Link->isIdle())
            return g;

        // ENV1 ends inside this sub-block: its release tail, still above zero, plays
        // out first, so the fade starts on the first sample after the envelope ended.
        if (env1Link != nullptr && curve > 0.0f)
            return g;

        fadeStarted = true;
        fadeLevel = g;
    }

    fadeLevel -= fadeStep;
    if (fadeLevel <= fadeEndLevel)
    {
        fadeLevel = 0.0f;
        return 0.0f;
    }
    return fadeLevel;
}

namespace
{
// A comparison rather than std::isfinite, so that the loops vectorise.
float finiteGain (float g) noexcept { return std::abs (g) <= std::numeric_limits<float>::max() ? g : 0.0f; }

// Both sides scaled by the curve: the voice's sides never overlap each other or the curve.
template <bool inverted>
void scaleSides (float* __restrict left, float* __restrict right, const float* __restrict curve, float scale,
                 int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float g = finiteGain (scale * (inverted ? 1.0f - curve[i] : curve[i]));
        left[i] *= g;
        right[i] *= g;
    }
}
} // namespace

float EnvelopeNode::blockDepth() noexcept
{
    return ScaleCurves::heldDepth (depthShared ? sharedDepth : depthEntry != nullptr ? depthEntry->readImmediate() : 1.0f);
}

bool EnvelopeNode::steady() const noexcept
{
    // While ENV1 sounds on an unmoving depth no fade can start: the gain is the scaled curve.
    const bool live = depthEntry != nullptr && depthEntry->active;
    return ! live && ! fadeStarted && env1Link != nullptr && ! env1Link->isIdle() && ampCurve != nullptr;
}

template <typename Apply>
void EnvelopeNode::run (int numSamples, float depth, Apply&& apply) noexcept
{
    const bool live = depthEntry != nullptr && depthEntry->active;
    for (int i = 0; i < numSamples; ++i)
    {
        if (live)
        {
            if (depthEntry->router != nullptr)
                depthEntry->router->currentSample = blockOffset + i;
            depth = ScaleCurves::heldDepth (depthEntry->read());
        }
        const float curve = ampCurve != nullptr ? ampCurve[i] : 0.0f;
        apply (i, nextGain (curve, depth));
    }
}

void EnvelopeNode::process (float* buffer, int numSamples) noexcept
{
    if (numSamples < 1)
        return;
    const float depth = blockDepth();
    if (steady())
    {
        const float scale = std::abs (depth);
        if (depth >= 0.0f)
            for (int i = 0; i < numSamples; ++i)
                buffer[i] *= finiteGain (scale * ampCurve[i]);
        else
            for (int i = 0; i < numSamples; ++i)
                buffer[i] *= finiteGain (scale * (1.0f - ampCurve[i]));
        return;
    }
    run (numSamples, depth, [buffer] (int i, float gain) { buffer[i] *= gain; });
}

void EnvelopeNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The usual block first, on no more registers than it needs: two sides, the pass's shared
    // depth (a read without side effects, so steady() may come before it), the scaled curve.
    if (depthShared && right != left && right != nullptr && numSamples > 0 && steady())
    {
        const float depth = blockDepth();
        const float scale = std::abs (depth);
        depth >= 0.0f ? scaleSides<false> (left, right, ampCurve, scale, numSamples)
                      : scaleSides<true> (left, right, ampCurve, scale, numSamples);
        return;
    }

    auto anyBlock = [this] (float* l, float* r, int n) noexcept __attribute__ ((noinline))
    {
        // One buffer given twice must be scaled once.
        if (r == l || r == nullptr)
        {
            process (l, n);
            return;
        }
        if (n < 1)
            return;
        const float depth = blockDepth();
        if (steady())
        {
            const float scale = std::abs (depth);
            depth >= 0.0f ? scaleSides<false> (l, r, ampCurve, scale, n) : scaleSides<true> (l, r, ampCurve, scale, n);
            return;
        }
        runStereo (l, r, n, depth);
    };
    anyBlock (left, right, numSamples);
}

[[gnu::noinline]] void EnvelopeNode::runStereo (float* left, float* right, int numSamples, float depth) noexcept
{
    run (numSamples, depth, [left, right] (int i, float gain)
    {
        left[i] *= gain;
        right[i] *= gain;
    });
}
