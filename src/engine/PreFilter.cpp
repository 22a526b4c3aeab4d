#include "engine/PreFilter.h"
#include "processor/ParamCache.h"

void PreFilter::bind (ParamCache* cache, ModulationRouter* modRouter,
                      const handover::Relaxed<float>* variationLink) noexcept
{
    paramCache = cache;
    router = modRouter;
    variation = variationLink;

    static constexpr const char* ids[] = { "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" };
    for (size_t k = 0; k < entries.size(); ++k)
        entries[k] = cache != nullptr ? cache->getEntry (ids[k]) : nullptr;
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

    auto valueOf = [] (ParamCacheEntry* e, float fallback) noexcept { return e != nullptr ? e->readImmediate() : fallback; };
    return { valueOf (entries[0], cycleSkip), valueOf (entries[1], curvature), valueOf (entries[2], cutoff),
             valueOf (entries[3], resonance), valueOf (entries[4], dryWet) };
}

void PreFilter::setPlainValues (const Values& v) noexcept
{
    cycleSkip = v.cycleSkip;
    curvature = v.curvature;
    cutoff = v.cutoff;
    resonance = v.resonance;
    dryWet = v.dryWet;
}

void PreFilter::process (float* buffer, int numSamples) noexcept
{
    juce::ignoreUnused (buffer, numSamples);
}

void PreFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    juce::ignoreUnused (left, right, numSamples);
}
