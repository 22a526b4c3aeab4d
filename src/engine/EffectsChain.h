#pragma once

#include <JuceHeader.h>
#include "processor/Handover.h"

class ParamCache;

// The master effects, run in the order of the user's rack.
class EffectsChain
{
public:
    void prepare (double rate, int blockSize, int numChannels)
    {
        sampleRate = rate;
        maxBlockSize = blockSize;
        channels = numChannels;
    }

    void setParamCache (ParamCache* cache) noexcept { paramCache = cache; }

    void setVowelFlags (const handover::Relaxed<int>* set, const handover::Relaxed<bool>* contrast) noexcept
    {
        vowelSet = set;
        vowelContrast = contrast;
    }

    void setReverbBrokenFlag (const handover::Relaxed<bool>* flag) noexcept { reverbBroken = flag; }

    void reset() noexcept {}

    void process (juce::AudioBuffer<float>& buffer) noexcept { juce::ignoreUnused (buffer); }

private:
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int channels = 2;
    ParamCache* paramCache = nullptr;
    const handover::Relaxed<int>* vowelSet = nullptr;
    const handover::Relaxed<bool>* vowelContrast = nullptr;
    const handover::Relaxed<bool>* reverbBroken = nullptr;
};
