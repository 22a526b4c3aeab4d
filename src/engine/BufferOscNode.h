#pragma once

#include "engine/BufferOscillator.h"
#include "engine/EngineConstants.h"
#include "engine/SignalChain.h"

// Voice stage 1: renders the main oscillator and publishes, per sample, the
// sample index that the parameter cache reads and the phase the voice keeps.
class BufferOscNode final : public SignalNode
{
public:
    // The voice's phase buffer covers the longest host block, not just one sub-block.
    static constexpr int phaseBufferSize = 2048;
    static constexpr int traceChunk = maxVoiceSubBlock;   // samples rendered at a time

    void process (float* buffer, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override;
    void reset() noexcept override { oscillator.resetPhase(); }
    juce::String getName() const override { return "Buffer Osc"; }
    bool isGenerator() const noexcept override { return true; }
    void setFrequency (float hz) noexcept override { oscillator.setFrequency (hz); }
    void noteOn (float velocity) noexcept override;

    // Audio thread only: linked at preparation (sampleIndexOut to the router's
    // current sample, phaseOut to the voice's phase buffer), offset set by the voice.
    int32_t* sampleIndexOut = nullptr;
    int32_t blockOffset = 0;
    float* phaseOut = nullptr;
    BufferOscillator oscillator;
};
