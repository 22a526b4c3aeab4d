#pragma once

#include "engine/EngineConstants.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

class MagnetEngine;
class ParamCache;
class ParamCacheEntry;

// Voice stage 3: the main oscillator's table one and two octaves down, either
// crossfaded into the voice ("subMix", blended by "sub2Mix") or added as a
// smoothed copy at four times the level ("subSource"). Identical on both channels.
class SubOscNode final : public SignalNode
{
public:
    static constexpr int maxBlock = maxVoiceSubBlock;
    static constexpr int defaultTableSize = 2048;
    static constexpr float pathThreshold = 0.001f;
    static constexpr float sourceBoost = 4.0f;
    static constexpr float sourceSmoothing = 0.01999998f;
    static constexpr double octaveDown1 = 0.5;
    static constexpr double octaveDown2 = 0.25;

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double newSampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "Sub Osc"; }
    void setFrequency (float hz) noexcept override { frequency = hz; }
    void noteOn (float velocity) noexcept override;

    // Message thread, while no block runs: binds "subMix", "sub2Mix", "subSource" (null: the plain values).
    void setParamCache (ParamCache* cache);

    // Plain amounts used without a parameter cache; audio thread.
    float subMix = 0.0f;
    float octaveBlend = 0.0f;
    float sourceLevel = 0.0f;
    ParamCache* paramCache = nullptr;

    // Set by the voice for each sub-block: while `known`, the block values of "subMix", "sub2Mix"
    // and "subSource" that the voices of its render pass share, read in place of the entries.
    struct SharedAmounts
    {
        bool known = false;
        float mix = 0.0f, blend = 0.0f, source = 0.0f;
    };
    SharedAmounts shared;

    // Whether the shared amounts leave the sub silent: the voice then passes the stage by.
    bool silentWhileShared() const noexcept
    {
        if (! shared.known || shared.source > 0.0f)
            return false;
        if (! (shared.mix > 0.0f))
            return true;
        const auto* full = fullQuality.load();
        return full != nullptr && full->load();
    }

    // Written by the shape change on the message thread while voices render.
    handover::Relaxed<const float*> table { nullptr };
    handover::Relaxed<int> tableSize { defaultTableSize };
    handover::Relaxed<MagnetEngine*> magnetEngine { nullptr };
    handover::Relaxed<const handover::Relaxed<bool>*> fullQuality { nullptr };

    const double* phaseSource = nullptr;   // the main oscillator's phase; set at preparation
    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phaseDown1 = 0.0;
    double phaseDown2 = 0.0;
    float sourceSmoothed = 0.0f;

private:
    struct Amounts
    {
        const float* table = nullptr;
        int size = 0;
        float mix = 0.0f, blend = 0.0f, source = 0.0f;
    };

    // Reads the block's amounts; false when the sub adds nothing this block.
    bool readAmounts (Amounts& a) noexcept;
    void render (float* buffer, int numSamples, const Amounts& a) noexcept;

    ParamCacheEntry* subMixEntry = nullptr;
    ParamCacheEntry* octaveBlendEntry = nullptr;
    ParamCacheEntry* sourceEntry = nullptr;
};
