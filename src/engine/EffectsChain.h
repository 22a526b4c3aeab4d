#pragma once

#include <JuceHeader.h>
#include "engine/Freeze.h"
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

    // The delay's block values, handed over as atomics by the block loop.
    struct DelayParams
    {
        std::atomic<int> noteIndex { 8 };
        std::atomic<float> feedback { 0.3f }, mix { 0.0f }, ms { 0.0f }, pingPong { 0.0f },
                           width { 0.0f }, filter { 0.0f }, bpm { 120.0f };
        std::atomic<const handover::Relaxed<int>*> feedbackMode { nullptr };
    };

    void reset() noexcept {}

    Freeze& getFreeze() noexcept { return freeze; }

    handover::Relaxed<bool> freezeOn { false };   // block loop writes from "freezeEnabled"
    handover::Relaxed<bool> delayOn { false };    // effect switches; the rack's effect modules write them
    DelayParams delayParams;

    void process (juce::AudioBuffer<float>& buffer) noexcept { juce::ignoreUnused (buffer); }

private:
    Freeze freeze;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int channels = 2;
    ParamCache* paramCache = nullptr;
    const handover::Relaxed<int>* vowelSet = nullptr;
    const handover::Relaxed<bool>* vowelContrast = nullptr;
    const handover::Relaxed<bool>* reverbBroken = nullptr;
};
