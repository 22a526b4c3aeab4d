#pragma once

#include <array>
#include <cstdint>
#include "engine/Filter.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

class ModulationRouter;
class ParamCache;
class ParamCacheEntry;

// Voice stage 9, between the oscillators and the voice filter: cycle skip,
// curvature limiter and cutoff. For now it holds its place, links and state
// and passes the signal through.
class PreFilter : public SignalNode
{
public:
    static constexpr int widthSignalSize = 512;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr float defaultFrequency = 440.0f;

    // The five controls, as plain values.
    struct Values
    {
        float cycleSkip = 0.0f;
        float curvature = 0.0f;
        float cutoff = 0.0f;
        float resonance = 0.0f;
        float dryWet = 1.0f;
    };

    // Preparing thread: links the stage to the processor and looks up its five entries.
    void bind (ParamCache* cache, ModulationRouter* modRouter, const handover::Relaxed<float>* variationLink) noexcept;

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double newSampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "PreFilter"; }
    void setFrequency (float hz) noexcept override { frequency = hz; }
    void noteOn (float velocity) noexcept override;

    // Audio thread: the five controls' current values through the cache, else the plain values.
    Values currentValues() noexcept;
    Values plainValues() const noexcept { return { cycleSkip, curvature, cutoff, resonance, dryWet }; }
    void setPlainValues (const Values& v) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getFrequency() const noexcept { return frequency; }
    int32_t getCycleCount() const noexcept { return cycleCount; }

    ParamCache* paramCache = nullptr;
    ModulationRouter* router = nullptr;
    const handover::Relaxed<float>* variation = nullptr;   // the processor's displayVariation

    // Used while paramCache is null.
    float cycleSkip = 0.0f;
    float curvature = 0.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float dryWet = 1.0f;

    handover::Relaxed<float> stereoWidth { 0.0f };          // editor writes, voice reads
    std::array<float, widthSignalSize> widthSignal {};     // audio thread

private:
    Filter lowPassLeft, highPassLeft, lowPassRight, highPassRight;
    double sampleRate = defaultSampleRate;
    float curvePrev2Left = 0.0f, curvePrev1Left = 0.0f;
    float curvePrev2Right = 0.0f, curvePrev1Right = 0.0f;
    double cyclePhase = 0.0;
    int32_t cycleCount = 0;
    float frequency = defaultFrequency;

    // The entries of "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet".
    std::array<ParamCacheEntry*, 5> entries {};
};
