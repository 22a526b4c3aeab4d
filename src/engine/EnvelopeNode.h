#pragma once

#include "engine/Envelope.h"
#include "engine/SignalChain.h"

class ParamCache;
class ParamCacheEntry;

// Voice stage 11: applies the amplitude curve scaled by "envDepth" and, once
// ENV1 has ended, fades the voice out within fadeSamples so it never clicks off.
class EnvelopeNode final : public SignalNode
{
public:
    static constexpr int fadeSamples = 220;
    static constexpr float fadeStep = 1.0f / (float) fadeSamples;
    // Steps of 1/220 do not sum exactly in floats; a level below this is the end of the fade.
    static constexpr float fadeEndLevel = fadeStep * 0.01f;

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override { juce::ignoreUnused (sampleRate, blockSize); }
    void reset() noexcept override;
    juce::String getName() const override { return "Envelope"; }
    void noteOn (float velocity) noexcept override;

    // Audio thread: whether the voice still sounds.
    bool isActive() const noexcept
    {
        if (env1Link != nullptr && ! env1Link->isIdle())
            return true;
        return fadeStarted && fadeLevel > 0.0f;
    }

    // Message thread, while no block runs: binds the "envDepth" entry (null: depth 1).
    void setParamCache (ParamCache* cache);

    // Links set at preparation; audio thread afterwards.
    ParamCache* paramCache = nullptr;
    const float* ampCurve = nullptr;      // the voice's buffer 0, by place in the sub-block
    const Envelope* env1Link = nullptr;   // the EnvCompute's ENV1
    int32_t blockOffset = 0;              // set by the voice, for per-sample modulation reads
    float fadeLevel = 0.0f;
    bool fadeStarted = false;
    // Set by the voice for each sub-block: while true, the "envDepth" block value the voices of
    // its render pass share, taken in place of the entry's.
    bool depthShared = false;
    float sharedDepth = 1.0f;

private:
    // The block's depth, read once; whether the gain is the scaled curve throughout the block.
    float blockDepth() noexcept;
    bool steady() const noexcept;
    // The sample loop otherwise.
    template <typename Apply>
    void run (int numSamples, float depth, Apply&& apply) noexcept;
    float nextGain (float curve, float depth) noexcept;
    // processStereo's sample loop, kept out of its steady path.
    void runStereo (float* left, float* right, int numSamples, float depth) noexcept;

    ParamCacheEntry* depthEntry = nullptr;
};
