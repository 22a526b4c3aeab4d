#pragma once

#include <JuceHeader.h>

class ParamCacheEntry;
class ModulationRouter;

// A modulation LFO, global or per voice, writing its block into a router source buffer.
class Lfo
{
public:
    struct Bindings
    {
        ParamCacheEntry* speed = nullptr;
        ParamCacheEntry* depth = nullptr;
        ParamCacheEntry* phase = nullptr;
        ParamCacheEntry* exp = nullptr;
        float* sourceBuffer = nullptr;
        int sourceIndex = -1;
        ModulationRouter* router = nullptr;
        const float* hostBpm = nullptr;
        std::atomic<float>* retrig = nullptr;
    };

    // The global LFOs also follow the global speed and depth scales.
    struct ScaleBindings
    {
        ParamCacheEntry* lfoSpeedScale = nullptr;
        ParamCacheEntry* lfoDepthScale = nullptr;
        ParamCacheEntry* allSpeed = nullptr;
        ParamCacheEntry* allDepth = nullptr;
        ParamCacheEntry* allSpeedDepth = nullptr;
    };

    void prepare (double rate) { sampleRate = rate; }
    void setParams (std::atomic<float>* waveformParam) { waveform = waveformParam; }
    void bind (const Bindings& b) { bindings = b; }
    void bindScales (const ScaleBindings& s) { scales = s; }
    void reset() noexcept { phaseValue = 0.0; }

    // Advances the LFO by one block and writes its router row; a global LFO also
    // follows the global scales. Rendering arrives with the LFO engine.
    void process (int numSamples, bool global) noexcept { juce::ignoreUnused (numSamples, global); }

    // Note-on retrigger: the cycle starts again.
    void resetPhase() noexcept { phaseValue = 0.0; }

private:
    double sampleRate = 44100.0;
    double phaseValue = 0.0;
    std::atomic<float>* waveform = nullptr;
    Bindings bindings;
    ScaleBindings scales;
};
