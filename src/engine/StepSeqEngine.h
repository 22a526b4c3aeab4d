#pragma once

#include <JuceHeader.h>
#include <array>

class ParamCacheEntry;
class ModulationRouter;

// One of the eight modulation step sequencers.
class StepSeqEngine
{
public:
    static constexpr int maxSteps = 16;

    struct Bindings
    {
        ParamCacheEntry* speed = nullptr;
        ParamCacheEntry* depth = nullptr;
        ParamCacheEntry* swing = nullptr;
        ParamCacheEntry* smooth = nullptr;
        ParamCacheEntry* allSpeed = nullptr;
        ParamCacheEntry* allSpeedDepth = nullptr;
        float* sourceBuffer = nullptr;
        int sourceIndex = -1;
        ModulationRouter* router = nullptr;
        const float* hostBpm = nullptr;
        std::atomic<float>* retrig = nullptr;
        std::atomic<float>* perNote = nullptr;
        std::atomic<float>* noteSyncBeat = nullptr;
        std::atomic<float>* stepCount = nullptr;
    };

    StepSeqEngine() { steps.fill (0.5f); }

    void prepare (double rate) { sampleRate = rate; }
    void bind (const Bindings& b) { bindings = b; }

    std::array<float, maxSteps> steps;
    int numSteps = maxSteps;
    double sampleRate = 44100.0;

private:
    Bindings bindings;
};
