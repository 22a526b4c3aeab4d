#pragma once

#include <JuceHeader.h>
#include <array>
#include "processor/Handover.h"
#include "processor/ParamCache.h"

// A modulation LFO, global or per voice: renders one value per sample into a
// router source buffer and publishes the last one as the source's position.
class Lfo
{
public:
    static constexpr int bufferSize = 2048;
    static constexpr int numWaveforms = 5;
    static constexpr int numProfileSections = 4;   // setup, samples, fill, publish
    static constexpr float silentDepth = 0.001f;
    static constexpr float frozenDepth = 1.0e-6f;
    static constexpr double minRateHz = 0.025;
    static constexpr double rateSpanHz = 4.975;
    static constexpr double minimumSyncBpm = 20.0;
    static constexpr double fallbackBpm = 120.0;
    static constexpr double millisecondsPerMinute = 60000.0;
    static constexpr float profileKeep = 0.9f;

    struct Bindings
    {
        ParamCacheEntry* speed = nullptr;
        ParamCacheEntry* depth = nullptr;
        ParamCacheEntry* phase = nullptr;
        ParamCacheEntry* exp = nullptr;
        float* sourceBuffer = nullptr;
        int sourceIndex = -1;
        ModulationRouter* router = nullptr;
        const handover::Relaxed<float>* hostBpm = nullptr;   // the block loop writes, the message thread reads too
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
    void bind (const Bindings& b)
    {
        bindings = b;
        silentHeld = false;
    }
    void bindScales (const ScaleBindings& s) { scales = s; }
    void setProfilingSwitch (const std::atomic<bool>* flag) noexcept { profiling = flag; }

    // Voice start, restore, note-on retrigger: the cycle starts again.
    void reset() noexcept { phase = 0.0; }

    // Renders one block into the source buffer from blockOffset on; every caller
    // renders. Without render the phase only advances and the buffer holds the last value.
    void process (int numSamples, bool render) noexcept
    {
        // A silent LFO stays silent while its depth holds still: its reads would all repeat.
        if (silentHeld && ! clearRequested.load() && bindings.depth->holdsBlockValue())
            writeSilence (numSamples);
        else
            processAfresh (numSamples, render);
    }

    // process (numSamples, true) for a caller that knows the depth entry holds its block value,
    // where the last block left the LFO silent; false, with nothing done, otherwise.
    bool restSilent (int numSamples) noexcept
    {
        if (! silentHeld || clearRequested.load())
            return false;
        // Its row holds zeros past the block already: only the zero is published again.
        if (silentRowZeros != nullptr && blockOffset == 0 && (unsigned) numSamples <= (unsigned) *silentRowZeros)
        {
            currentValue = 0.0f;
            bindings.router->setSourcePosition (bindings.sourceIndex, 0.0f);
        }
        else
        {
            writeSilence (numSamples);
        }
        return true;
    }
    bool isSilentHeld() const noexcept { return silentHeld; }
    ParamCacheEntry* depthEntry() const noexcept { return bindings.depth; }

    // Message thread (the LFO strip's Depth reset): asks the audio thread to silence
    // the source buffer and the published value at the start of its next process call.
    void clearModOutput() noexcept { clearRequested = true; }

    // Restore and the editor's note-sync control: beats per cycle and the cycle
    // length in ms, both 0 for a free LFO.
    void setBeatSync (double beats, double periodMs) noexcept
    {
        beatMultiplier = beats;
        syncPeriodMs = periodMs;
    }

    double getBeatMultiplier() const noexcept { return beatMultiplier.load(); }
    double getSyncPeriodMs() const noexcept { return syncPeriodMs.load(); }
    double getPhase() const noexcept { return phase; }
    float getCurrentValue() const noexcept { return currentValue.load(); }
    float getCurrentPhase() const noexcept { return currentPhase.load(); }
    // The published cells themselves, for the LFO preview's dot.
    const handover::Relaxed<float>* currentPhaseCell() const noexcept { return &currentPhase; }
    const handover::Relaxed<float>* currentValueCell() const noexcept { return &currentValue; }
    float getProfileMicros (int section) const noexcept { return profileMicros[(size_t) section].load(); }
    // The cell behind one section, which the CPU meter reads on the message thread.
    const handover::Relaxed<float>* profileCell (int section) const noexcept { return &profileMicros[(size_t) section]; }

    // Where the caller's block starts in the host block: a voice renders in
    // sub-blocks, and its stages read the source buffer at host-block positions.
    int blockOffset = 0;

private:
    struct Followed
    {
        bool speed = false, depth = false, phase = false, exp = false;
        bool any() const noexcept { return speed || depth || phase || exp; }
    };

    bool isModulated (const ParamCacheEntry* entry) const noexcept;
    double rateHz (float speed) const noexcept;
    float speedFactor() const noexcept;
    float depthFactor() const noexcept;
    void followTempo() noexcept;
    void publish (float value) noexcept
    {
        currentValue = value;
        if (bindings.router != nullptr && ModulationRouter::isSource (bindings.sourceIndex))
            bindings.router->setSourcePosition (bindings.sourceIndex, value);
    }
    void advanceWithoutRendering (int numSamples) noexcept;
    void takeClearRequest (float* output) noexcept;
    void processAfresh (int numSamples, bool render) noexcept;
    void writeSilence (int numSamples) noexcept
    {
        const int offset = juce::jlimit (0, bufferSize, blockOffset);
        const int n = juce::jlimit (0, bufferSize - offset, numSamples);
        int* zeros = zerosBelow();
        if (zeros == nullptr || offset + n > *zeros)
        {
            std::fill_n (bindings.sourceBuffer + offset, n, 0.0f);
            if (zeros != nullptr && offset <= *zeros)
                *zeros = offset + n;
        }
        publish (0.0f);
    }
    // The row's shared record of the zeros it starts with; null without a router.
    int* zerosBelow() const noexcept
    {
        return bindings.router != nullptr && ModulationRouter::isSource (bindings.sourceIndex)
                   ? &bindings.router->zerosBelow[(size_t) bindings.sourceIndex]
                   : nullptr;
    }
    // Per-sample writes from `offset` on: the zeros known before it stay.
    void writtenFrom (int offset) noexcept
    {
        if (int* zeros = zerosBelow())
            *zeros = std::min (*zeros, offset);
    }

    Bindings bindings;
    ScaleBindings scales;
    std::atomic<float>* waveform = nullptr;
    const std::atomic<bool>* profiling = nullptr;   // the CPU meter's switch

    handover::Relaxed<float> currentPhase { 0.0f };  // audio thread writes, editor reads
    handover::Relaxed<float> currentValue { 0.0f };
    std::array<handover::Relaxed<float>, numProfileSections> profileMicros {};
    handover::Relaxed<double> syncPeriodMs { 0.0 };  // restore and editor write, audio thread reads
    handover::Relaxed<double> beatMultiplier { 0.0 };
    handover::Relaxed<bool> clearRequested { false };  // message thread raises, audio thread takes
    double sampleRate = 44100.0;
    double phase = 0.0;                              // audio thread
    bool silentHeld = false;                         // the last block was silent on its own depth entry
    int* silentRowZeros = nullptr;                   // zerosBelow() while silentHeld
};
