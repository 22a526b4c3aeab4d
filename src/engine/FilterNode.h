#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include "engine/EngineConstants.h"
#include "engine/Filter.h"
#include "engine/FollowedParams.h"
#include "engine/FormantBank.h"
#include "engine/SignalChain.h"
#include "engine/VoicePass.h"
#include "engine/VowelTables.h"
#include "processor/Handover.h"

class ModulationRouter;
class ParamCache;
class ParamCacheEntry;

// Voice stage 10: a stereo state-variable filter that morphs from low-pass through band-pass
// to high-pass, with drive, resonance and a slope up to 24 dB/oct, its cutoff opened by ENV2,
// a vowel (formant) stage after it, and a dry/wet mix.
class FilterNode final : public SignalNode
{
public:
    // The vowel sets' tables under the names the voice filter knows them by.
    static constexpr const auto& kClassicFreqs = VowelTables::kClassicFreqs;
    static constexpr const auto& kFormantFreqs = VowelTables::kFormantFreqs;
    static constexpr const auto& kChineseFreqs = VowelTables::kChineseFreqs;
    static constexpr const auto& kTurkishFreqs = VowelTables::kTurkishFreqs;
    static constexpr const auto& kVietnameseFreqs = VowelTables::kVietnameseFreqs;
    static constexpr const auto& kTaaFreqs = VowelTables::kTaaFreqs;
    static constexpr const auto& kClassicContrast = VowelTables::kClassicContrast;
    static constexpr const auto& kClassicSmooth = VowelTables::kClassicSmooth;
    static constexpr const auto& kAEIOUContrast = VowelTables::kAEIOUContrast;
    static constexpr const auto& kAEIOUSmooth = VowelTables::kAEIOUSmooth;
    static constexpr const auto& kFullContrast = VowelTables::kFullContrast;
    static constexpr const auto& kFullSmooth = VowelTables::kFullSmooth;
    static constexpr const auto& kChineseContrast = VowelTables::kChineseContrast;
    static constexpr const auto& kChineseSmooth = VowelTables::kChineseSmooth;
    static constexpr const auto& kTurkishContrast = VowelTables::kTurkishContrast;
    static constexpr const auto& kTurkishSmooth = VowelTables::kTurkishSmooth;
    static constexpr const auto& kVietnameseContrast = VowelTables::kVietnameseContrast;
    static constexpr const auto& kVietnameseSmooth = VowelTables::kVietnameseSmooth;
    static constexpr const auto& kTaaContrast = VowelTables::kTaaContrast;
    static constexpr const auto& kTaaSmooth = VowelTables::kTaaSmooth;

    // What the processor's preparation links the stage to (message thread, no block running).
    struct Links
    {
        ParamCache* paramCache = nullptr;
        ModulationRouter* router = nullptr;
        const float* envelope = nullptr;                      // the voice's ENV2 curve
        const handover::Relaxed<int>* vowelSet = nullptr;     // the block loop's copy of "vowelSet"
        const handover::Relaxed<bool>* vowelContrast = nullptr;
    };

    void bind (const Links& links) noexcept;

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "Filter"; }
    void noteOn (float velocity) noexcept override;

    // Main filter cutoff of a normalised cutoff, a depth and an envelope value: the envelope
    // scales the normalised cutoff (inverted for a negative depth); 20 Hz .. 20 kHz.
    static float cutoffHz (float cutoffNorm, float depth, float envelopeValue) noexcept;

    const Filter& getFilterLeft() noexcept { settleState(); return filterLeft; }
    const Filter& getFilterRight() noexcept { settleState(); return filterRight; }
    const VowelTables::Formants& getFormants() const noexcept { return formants.frequencies(); }
    float getLastCutoffNorm() const noexcept { return lastCutoffNorm; }

    ParamCache* paramCache = nullptr;
    const float* envelope = nullptr;   // ENV2, one value per sample of the sub-block
    ModulationRouter* router = nullptr;
    Filter::Params params;             // working parameters of the main filters
    const handover::Relaxed<int>* vowelSet = nullptr;
    const handover::Relaxed<bool>* vowelContrast = nullptr;

    // Audio thread writes, the CPU meter reads: smoothed block setup and loop times, and the
    // left filter's coefficient computations in the last block.
    handover::Relaxed<float> setupMicros { 0.0f };
    handover::Relaxed<float> loopMicros { 0.0f };
    handover::Relaxed<int32_t> coefficientUpdates { 0 };

    int32_t blockOffset = 0;   // set by the voice: the sub-block's place in the host block
    bool timed = false;        // set by the voice: whether the block's set-up and loop times are taken
    VoicePass* pass = nullptr;   // set by the voice: its render pass, null outside one

private:
    // The followed parameters, then the envelope depth, which is read once per block only.
    enum : size_t { cutoffParam, resoParam, driveParam, morphParam, slopeParam, mixParam, vowelParam,
                    shiftParam, depthParam, numParams };
    static constexpr std::array<const char*, numParams> paramIds { "filterCutoff", "filterReso", "filterDrive",
                                                                   "filterMorph", "filterSlope", "filterDryWet",
                                                                   "filterVowel", "filterFormantShift", "envDepth2" };

    using Clock = std::chrono::steady_clock;
    static constexpr int unheardChunk = maxVoiceSubBlock;   // a sub-block of the voice in one piece

    [[gnu::noinline]] void processStereoRead (float* left, float* right, int numSamples) noexcept;
    template <bool stereo>
    void run (float* left, float* right, int numSamples) noexcept;
    // The block past the held one's look; kept: the block values are those of the last block.
    template <bool stereo>
    [[gnu::noinline]] void runBlock (float* left, float* right, int numSamples, bool kept, Clock::time_point t0) noexcept;
    template <bool stereo>
    void runFiltered (float* left, float* right, int numSamples, bool kept, Clock::time_point t0) noexcept;
    // A dry block: the filters run on copies of its samples, which stay as they are.
    template <bool stereo>
    void runUnheard (const float* left, const float* right, int numSamples, bool kept, Clock::time_point t0) noexcept;
    // The controls that move per sample in a block, and whether the formants run.
    struct Following
    {
        bool any = false, cutoff = false, main = false, q = false, mix = false;
        bool vowels = false, shift = false, formantSlope = false, formants = false;
    };
    void setUpFormants (VowelTables::VowelSet& set, float vowel) noexcept;
    Following followingFor (bool cached, bool vowelInUse) const noexcept;
    [[gnu::always_inline]] inline void followSample (int i, const Following& follow, float& dryWet) noexcept;
    template <bool stereo>
    [[gnu::always_inline]] inline void filterSample (float* left, float* right, int i, float depth, float dryWet,
                                                     const Following& follow, const VowelTables::VowelSet& set,
                                                     bool twinFollows) noexcept;
    // The block when nothing but the envelope moves and no vowel sounds; false where the
    // filters need stepping sample by sample.
    template <bool stereo>
    bool runSteady (float* left, float* right, int numSamples, float depth, float dryWet) noexcept;
    // The filters on what the last steady block set up for its held cutoff.
    template <bool stereo>
    void runHeld (float* left, float* right, int numSamples, float dryWet) noexcept;
    // Whether every envelope sample of the block is value (no envelope reads 0).
    bool envelopeHoldsAt (float value, int numSamples) const noexcept;
    void finishBlock (Clock::time_point t0, Clock::time_point t1) noexcept;
    // Gives the held blocks' running state back to the filters.
    void settleState() noexcept;

    // The held cutoff in Hz of an envelope-scaled normalised cutoff.
    float cutoffOfExponent (float exponent) noexcept;
    void takeMainValues() noexcept;
    void applyMainQAndSlope() noexcept;

    Filter filterLeft, filterRight;
    float lastCutoffNorm = -1.0f;
    float lastExponent = std::numeric_limits<float>::quiet_NaN();
    float lastCutoff = (float) Filter::minCutoff;
    FormantBank formants;

    FollowedParams<numParams> followed;
    GroupReads reads;
    // The last block ran the steady path on the settings its block values gave, and left them
    // applied: while those values hold, the next block runs it again without taking them.
    bool steadyKept = false;
    // What the last steady block set up for its held cutoff, and the envelope value it held.
    Filter::HeldPair heldPair;
    bool heldPairKept = false;
    float heldEnvelope = 0.0f;
    // Held blocks in a row keep the filters' running state here rather than in the filters, which
    // are stale until it is given back: both lanes from the left filter for a mono run.
    enum class StateHome : uint8_t { filters, heldMono, heldStereo };
    StateHome stateHome = StateHome::filters;
    Filter::HeldState heldState;
};
