#pragma once

#include <JuceHeader.h>
#include <array>
#include "engine/Filter.h"
#include "engine/FollowedParams.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// Stereo chorus: one modulated tap per channel, the two moved in opposite directions by
// a triangle oscillator. An optional tone filter picks the band that is chorused; the
// rest of the signal passes dry.
class Chorus
{
public:
    static constexpr int lineLength = 4096;
    static constexpr float baseDelaySeconds = 0.0035f;
    static constexpr float depthSeconds = 0.0015f;

    struct Params
    {
        float amount = 0.0f;   // 0..1
        float detune = 0.0f;   // 0..1
        float rate = 0.0f;     // 0..1
        float filter = 0.0f;   // -1 low-pass .. +1 high-pass
    };

    // Message thread, while no block runs.
    void prepare (double newSampleRate) noexcept;
    // Audio thread, or while no block runs.
    void reset() noexcept;
    // Audio thread: both channels in place.
    void process (float* left, float* right, int numSamples, const Params& params) noexcept;

    // Tone-filter cutoff of a filter value: -1 gives 100 Hz, +1 12 kHz.
    static float toneCutoff (float filter) noexcept;

private:
    static constexpr int lineMask = lineLength - 1;
    static_assert ((lineLength & lineMask) == 0);

    float readTap (const std::array<float, lineLength>& line, double position) const noexcept;

    double sampleRate = 44100.0;
    std::array<float, lineLength> bufferLeft {};
    std::array<float, lineLength> bufferRight {};
    int writeIndex = 0;
    double lfoPhase = 0.0;
    Filter toneFilterLeft, toneFilterRight;
    float lastFilter = 0.0f;
    float lastCutoff = 0.0f;
};

// The master effect stage of letter "C".
class ChorusNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override { engine.prepare (sampleRate); }
    void reset() noexcept override { engine.reset(); }
    juce::String getName() const override { return "Chorus"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }
    void setParamCache (ParamCache* cache) noexcept { params.bind (cache, paramIds, numParams, { amountParam }); }
    ParamCache* getParamCache() const noexcept { return params.getCache(); }

    Chorus engine;

private:
    enum : size_t { amountParam, detuneParam, rateParam, filterParam, numParams };
    static constexpr std::array<const char*, numParams> paramIds { "chorusAmt", "chorusDetune", "chorusRate",
                                                                   "chorusFilter" };

    Chorus::Params current() const noexcept
    {
        return { params[amountParam], params[detuneParam], params[rateParam], params[filterParam] };
    }

    FollowedParams<numParams> params;
    const handover::Relaxed<bool>* enabled = nullptr;   // the chain's switch, written by the editor
};
