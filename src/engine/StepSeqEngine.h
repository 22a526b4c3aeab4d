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

    // Host transport as the block loop last saw it.
    struct Transport
    {
        bool playing = false;
        double ppq = 0.0;
        double beatsPerSample = 0.0;
    };

    // Switches refreshed by the block loop every block.
    struct Switches
    {
        bool retrigger = false;
        bool perNote = false;
        double noteSyncBeats = 0.0;
        int stepCount = maxSteps;
    };

    void prepare (double rate) { sampleRate = rate; }
    void bind (const Bindings& b) { bindings = b; }

    void setTransport (const Transport& t) noexcept { transport = t; }
    void setSwitches (const Switches& s) noexcept { switches = s; numSteps = s.stepCount; }
    void noteOn() noexcept { noteOnPending = true; }

    // Advances by one block and writes the router row; stepping arrives with the sequencer engine.
    void process (int numSamples) noexcept
    {
        juce::ignoreUnused (numSamples);
        noteOnPending = false;
    }

    std::array<float, maxSteps> steps;
    int numSteps = maxSteps;
    double sampleRate = 44100.0;

private:
    Bindings bindings;
    Transport transport;
    Switches switches;
    bool noteOnPending = false;
};
