#pragma once

#include <JuceHeader.h>
#include "engine/FollowedParams.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// The master effect stage of letter "3": a tanh saturator that averages the curve at the
// sample and half-way to the next one, blended with the dry signal.
class TanhCompNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double, int) override {}
    void reset() noexcept override {}
    juce::String getName() const override { return "TanhComp"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }
    void setParamCache (ParamCache* cache) noexcept { params.bind (cache, paramIds, numParams, { driveParam, mixParam }); }
    ParamCache* getParamCache() const noexcept { return params.getCache(); }

    // One output sample from the sample x and its successor as it was on entry.
    static float saturate (float x, float next, float drive, float mix) noexcept;

private:
    enum : size_t { driveParam, mixParam, numParams };
    static constexpr std::array<const char*, numParams> paramIds { "tanhDrive", "tanhMix" };

    void processChannel (float* data, int numSamples, float drive, float mix) noexcept;

    FollowedParams<numParams> params;
    const handover::Relaxed<bool>* enabled = nullptr;   // the chain's switch, written by the editor
};

// The master effect stage of letter "G": gain 0 .. 2, unity at the knob's default 0.5.
class MainVolNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double, int) override {}
    void reset() noexcept override {}
    juce::String getName() const override { return "Main Vol"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }
    void setParamCache (ParamCache* cache) noexcept { params.bind (cache, paramIds, paramIds.size(), { 0 }); }
    ParamCache* getParamCache() const noexcept { return params.getCache(); }

private:
    static constexpr std::array<const char*, 1> paramIds { "mainVol" };
    static constexpr float gainPerUnit = 2.0f;

    FollowedParams<1> params;
    const handover::Relaxed<bool>* enabled = nullptr;   // the chain's switch, written by the editor
};
