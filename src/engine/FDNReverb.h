#pragma once

#include <JuceHeader.h>
#include <array>
#include <vector>
#include "engine/FollowedParams.h"
#include "engine/SVFilter.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// Four-line feedback delay network with a stereo pre-delay, a Hadamard feedback matrix
// and a damping control: above 0 a high-pass inside the loop, below 0 a low-pass on the
// output. In "broken" mode the loop runs without its DC blockers and soft limit.
class FDNReverb
{
public:
    static constexpr int numLines = 4;
    static constexpr float maxPreDelayMs = 250.0f;

    FDNReverb();

    // Message thread, while no block runs: a new rate reallocates the lines and starts
    // from silence; the same rate keeps the tail.
    void setSampleRate (double newSampleRate);

    // Audio thread, or while no block runs: clears the lines and filters and jumps the
    // pre-delay to its target.
    void reset() noexcept;

    // Audio thread: one stereo sample in place.
    void process (float& left, float& right) noexcept;

    int getLineDelay (int line) const noexcept { return lineDelay[(size_t) line]; }
    int getPreSize() const noexcept { return preSize; }
    static float feedbackGain (float size) noexcept { return minGain + gainSpan * size; }

    const handover::Relaxed<bool>* broken = nullptr;   // the block loop's copy of "reverbBroken"
    float size = 0.5f;         // 0..1
    float damping = 0.0f;      // -1..1
    float mix = 0.3f;          // 0..1
    float preDelayMs = 10.0f;  // 0..250
    float inputGain = 0.5f;

private:
    static constexpr float minGain = 0.3f, gainSpan = 0.69f;

    void allocateDelayLines();
    float preDelayTarget() const noexcept;
    void updateDampingCutoffs() noexcept;
    void processBroken (const std::array<float, numLines>& m, const std::array<float, numLines>& in,
                        float g, float& wetLeft, float& wetRight) noexcept;
    void processNormal (const std::array<float, numLines>& m, const std::array<float, numLines>& in,
                        float g, float& wetLeft, float& wetRight) noexcept;
    void writeLine (int k, float value) noexcept;

    double sampleRate = 44100.0;
    bool ready = false;        // false only while the lines are rebuilt
    std::array<std::vector<float>, numLines> lines;
    std::array<int, numLines> lineDelay {};
    std::array<int, numLines> lineWrite {};
    int lineSize = 0;
    std::array<float, numLines> dcIn {};
    std::array<float, numLines> dcOut {};
    float dcCoeff = 0.9993f;
    std::array<SVFilter, numLines> lineFilters;
    SVFilter outFilterLeft, outFilterRight;
    std::vector<float> preLeft, preRight;
    int preSize = 0;
    int preWrite = 0;
    float preDelaySamples = 0.0f;
    float preDelayCoeff = 0.0f;

    // Cutoffs of the last damping value, so that the per-sample path needs no pow().
    float cachedDamping = 0.0f;
    double highPassCutoff = 0.0, lowPassCutoff = 0.0;
};

// The master effect stage of letter "R".
class ReverbNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override { engine.setSampleRate (sampleRate); }
    void reset() noexcept override { engine.reset(); }
    juce::String getName() const override { return "Reverb"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }
    void setParamCache (ParamCache* cache) noexcept { params.bind (cache, paramIds); }
    ParamCache* getParamCache() const noexcept { return params.getCache(); }

    FDNReverb engine;

private:
    enum : size_t { sizeParam, dampingParam, mixParam, preDelayParam, numParams };
    static constexpr std::array<const char*, numParams> paramIds { "reverbSize", "reverbDamping", "reverbMix",
                                                                   "reverbPreDelay" };

    void applyValues() noexcept;

    FollowedParams<numParams> params;
    const handover::Relaxed<bool>* enabled = nullptr;   // the chain's switch, written by the editor
};
