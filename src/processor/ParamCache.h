#pragma once

#include <JuceHeader.h>

class ModulationRouter;

// The audio thread's view of one parameter.
class ParamCacheEntry
{
public:
    std::atomic<float>* raw = nullptr;
    int targetSlot = -1;
};

// Audio-thread parameter view with fixed modulation target slots.
class ParamCache
{
public:
    void init (juce::AudioProcessorValueTreeState& state, double sampleRate, ModulationRouter* modRouter)
    {
        apvts = &state;
        rate = sampleRate;
        router = modRouter;
    }

    ParamCacheEntry* getEntry (const juce::String& parameterId) noexcept
    {
        juce::ignoreUnused (parameterId);
        return nullptr;
    }

private:
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    double rate = 44100.0;
    ModulationRouter* router = nullptr;
};
