#pragma once

#include <array>
#include <cstdint>
#include "engine/EngineConstants.h"
#include "engine/Filter.h"
#include "engine/FollowedParams.h"
#include "engine/SignalChain.h"
#include "engine/VoicePass.h"
#include "processor/Handover.h"

class ModulationRouter;
class ParamCache;

// Voice stage 9, between the oscillators and the voice filter. Three shapings, each off
// near zero: a cycle skip that mutes chosen cycles (or parts of them) in step with the
// note, a curvature limiter that bounds the signal's second difference (it rounds corners
// by pitch rather than filtering by frequency), and a cutoff that is a high-pass on its
// positive side and a resonant low-pass on its negative side. Dry/wet, then a hard clamp.
class PreFilter final : public SignalNode
{
public:
    static constexpr int widthSignalSize = maxVoiceSubBlock;   // one per sample of a sub-block
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr float defaultFrequency = 440.0f;
    static constexpr int unheardChunk = maxVoiceSubBlock;   // a sub-block of the voice in one piece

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

    // One channel; the curvature limiter fades in over the lower half of its knob.
    void process (float* buffer, int numSamples) noexcept override;
    // Both channels; the same buffer given twice is processed once, as a stereo channel.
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

    // Low-pass and high-pass corner of a cutoff value: 200 Hz at -1 rising to 20 kHz
    // towards 0; 5 Hz just above 0 rising to 20 kHz at +1.
    static float lowPassHz (float cutoffValue) noexcept;
    static float highPassHz (float cutoffValue) noexcept;
    // The low-pass's resonance grows as the cutoff leaves the centre: x0.75 .. x1.5.
    static float lowPassResonanceFactor (float cutoffValue) noexcept;
    // The curvature limiter's bound on the second difference for a note and knob.
    static float curvatureLimit (float hz, float curvature, float variation) noexcept;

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
    // Audio thread: 1 where the cycle skip muted sample i of the last block, else 0.
    std::array<float, widthSignalSize> widthSignal {};

    int32_t blockOffset = 0;   // set by the voice: the sub-block's place in the host block
    VoicePass* pass = nullptr;   // set by the voice: its render pass, null outside one

private:
    enum : size_t { skipParam, curvatureParam, cutoffParam, resoParam, mixParam, numParams };

    // The cutoff filters' settings for the current cutoff and resonance values.
    struct CutoffSetup
    {
        bool highPass = true;
        float fade = 0.0f;
        Filter::Params params;
    };

    [[gnu::noinline]] void processStereoRead (float* left, float* right, int numSamples) noexcept;
    template <bool stereo, bool monoBlend>
    void run (float* left, float* right, int numSamples) noexcept;
    template <bool stereo, bool monoBlend>
    void shape (float* left, float* right, int numSamples, Values v) noexcept;
    // A dry block: the shapings run on copies of its samples, which stay as they are.
    template <bool stereo>
    void runUnheard (const float* left, const float* right, int numSamples, const Values& v) noexcept;

    // The block when no control moves, no cycle is skipped and the cutoff filters; false
    // where the filters need stepping sample by sample.
    template <bool stereo, bool monoBlend>
    bool runSteady (float* left, float* right, int numSamples, const Values& v, float limit,
                    const CutoffSetup& corner) noexcept;

    // The controls that move per sample in this block, and the variation they are read with.
    struct Following
    {
        bool any = false;
        bool curvature = false;
        bool cutoff = false;
        float variation = 0.0f;
    };
    // No shaping is away from its off position: the stage passes its input whatever the mix.
    static bool shapesNothing (const Values& v) noexcept;
    [[gnu::always_inline]] inline void followSample (int i, const Following& follow, Values& v, float& limit,
                                                     CutoffSetup& corner) noexcept;
    template <bool stereo, bool monoBlend>
    [[gnu::always_inline]] inline void shapeSample (float* left, float* right, int i, const Values& v, float limit,
                                                    const CutoffSetup& corner, bool twinFollows) noexcept;
    // Reads the block values; true while they hold and the last block found the stage off.
    bool readStaysOff() noexcept;
    Values followedValues() const noexcept;

    CutoffSetup setUpCutoff (float cutoffValue, float resonanceValue) noexcept;
    bool stepCycle (float skip) noexcept;
    void clearWidthSignal() noexcept;

    Filter lowPassLeft, highPassLeft, lowPassRight, highPassRight;
    double sampleRate = defaultSampleRate;
    float curvePrev2Left = 0.0f, curvePrev1Left = 0.0f;
    float curvePrev2Right = 0.0f, curvePrev1Right = 0.0f;
    double cyclePhase = 0.0;
    int32_t cycleCount = 0;
    float frequency = defaultFrequency;

    FollowedParams<numParams> followed;
    GroupReads reads;
    bool widthSignalMuted = false;   // some entry of widthSignal is 1
    // The last block's values turned the stage off (and cleared the width signal), and no
    // read since found a change.
    bool offKept = false;
};
