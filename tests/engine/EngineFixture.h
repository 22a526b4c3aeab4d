#pragma once

#include <gtest/gtest.h>
#include <memory>
#include "TempHome.h"
#include "processor/PluginProcessor.h"

// A headless engine: the real parameter tree, cache, router and magnet records
// of a prepared processor, so any stage can be driven without a host.
class EngineFixture
{
public:
    explicit EngineFixture (double sampleRate = 44100.0, int blockSize = 512)
        : processor (std::make_unique<ZelnProcessor>())
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioProcessorValueTreeState& apvts() { return processor->apvts; }
    ParamCache& paramCache() { return processor->paramCache; }
    ModulationRouter& router() { return processor->router; }
    std::array<MagnetData, ZelnProcessor::numMagnets>& magnets() { return processor->magnets; }

    // As a host would: through the parameter, so the value is snapped to its range.
    void setParam (const char* id, float plainValue)
    {
        auto* parameter = apvts().getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Stores the raw value exactly, bypassing the parameter's normalisation.
    void setRaw (const char* id, float value) { rawParameter (id)->store (value); }
    float raw (const char* id) { return rawParameter (id)->load(); }

    ParamCacheEntry& entry (const char* id)
    {
        auto* e = paramCache().getEntry (id);
        EXPECT_NE (e, nullptr) << id;
        return *e;
    }

    // Fills a source's block buffer and its current value.
    void fillSource (int source, float value)
    {
        router().sourceBuffers[(size_t) source].fill (value);
        router().setSourcePosition (source, value);
    }

    // Maps or unmaps a source onto a parameter at half depth.
    void map (int source, const char* id, bool on)
    {
        const int slot = ParamCache::slotForId (id);
        if (on)
            router().addMapping (source, slot, 0.5f);
        else
            router().removeMapping (source, slot);
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> processor;

private:
    std::atomic<float>* rawParameter (const char* id)
    {
        auto* p = apvts().getRawParameterValue (id);
        EXPECT_NE (p, nullptr) << id;
        return p;
    }
};
