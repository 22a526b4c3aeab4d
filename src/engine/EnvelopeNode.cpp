#include "engine/EnvelopeNode.h"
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

bool EnvelopeNode::isActive() const noexcept
{
    if (env1Link != nullptr && ! env1Link->isIdle())
        return true;
    return fadeStarted && fadeLevel > 0.0f;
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

template <typename Apply>
void EnvelopeNode::run (int numSamples, Apply&& apply) noexcept
{
    if (numSamples < 1)
        return;

    float depth = depthShared ? sharedDepth : depthEntry != nullptr ? depthEntry->readImmediate() : 1.0f;
    const bool live = depthEntry != nullptr && depthEntry->active;

    // While ENV1 sounds on an unmoving depth no fade can start: the gain is the scaled curve.
    if (! live && ! fadeStarted && env1Link != nullptr && ! env1Link->isIdle() && ampCurve != nullptr)
    {
        const float scale = std::abs (depth);
        // A comparison rather than std::isfinite, so that the loops vectorise.
        auto finite = [] (float g) { return std::abs (g) <= std::numeric_limits<float>::max() ? g : 0.0f; };
        if (depth >= 0.0f)
            for (int i = 0; i < numSamples; ++i)
                apply (i, finite (scale * ampCurve[i]));
        else
            for (int i = 0; i < numSamples; ++i)
                apply (i, finite (scale * (1.0f - ampCurve[i])));
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (live)
        {
            if (depthEntry->router != nullptr)
                depthEntry->router->currentSample = blockOffset + i;
            depth = depthEntry->read();
        }
        const float curve = ampCurve != nullptr ? ampCurve[i] : 0.0f;
        apply (i, nextGain (curve, depth));
    }
}

void EnvelopeNode::process (float* buffer, int numSamples) noexcept
{
    run (numSamples, [buffer] (int i, float gain) { buffer[i] *= gain; });
}

void EnvelopeNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    // One buffer given twice must be scaled once.
    if (right == left || right == nullptr)
    {
        process (left, numSamples);
        return;
    }
    run (numSamples, [left, right] (int i, float gain)
    {
        left[i] *= gain;
        right[i] *= gain;
    });
}
