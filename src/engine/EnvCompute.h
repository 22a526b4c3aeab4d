#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include "engine/Envelope.h"
#include "engine/HeldTail.h"
#include "engine/SignalChain.h"
#include "engine/VoicePass.h"

class ParamCache;
class ParamCacheEntry;
class ModulationRouter;

// Voice stage 0: runs the voice's eight envelopes and publishes them as the
// amplitude curve, the filter curve and modulation sources 0, 1 and 14..19.
// Leaves the audio buffer untouched.
class EnvCompute final : public SignalNode
{
public:
    static constexpr int numEnvelopes = 8;
    static constexpr int numExtraEnvelopes = 6;          // ENV3..ENV8
    static constexpr int numVoiceBuffers = 16;
    static constexpr int voiceBufferSize = 2048;          // every linked buffer holds this many floats
    static constexpr int env1Source = 0;
    static constexpr int env2Source = 1;
    static constexpr int firstExtraSource = 14;
    // The modulation source of ENV1 .. ENV8.
    static constexpr std::array<int, numEnvelopes> envelopeSources {
        env1Source, env2Source, firstExtraSource, firstExtraSource + 1, firstExtraSource + 2,
        firstExtraSource + 3, firstExtraSource + 4, firstExtraSource + 5
    };
    static constexpr int firstExtraRawBuffer = 4;
    static constexpr int firstExtraSourceBuffer = 10;
    static constexpr float startLevelDecay = 0.995f;
    static constexpr float startLevelFloor = 0.001f;
    static constexpr float switchThreshold = 0.5f;
    static constexpr float minSpeedFactor = 0.01f;
    static constexpr float minSpeed = 1.0e-4f;            // keeps a modulated speed scale from dividing by zero

    // The envelope scale curve: 0.1 at 0, 1 at 0.5, 2 at 1.
    static float scaleCurve (float x) noexcept;

    void process (float* buffer, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "EnvCompute"; }
    void noteOn (float velocity) noexcept override;
    void noteOff() noexcept override;

    // Hard stop: every envelope idle, its sources and buffers zeroed.
    void forceAllOff() noexcept;

    // Message thread, while no block runs: binds the cache (null runs ENV1 and
    // ENV2 on their defaults) and looks up every entry once.
    void setParamCache (ParamCache* cache);

    // Message thread, while no block runs: the voice's sixteen modulation buffers, any of them null.
    void setVoiceBuffers (float* const* buffers) noexcept;

    const Envelope& getEnvelope (int index) const noexcept;  // 0 = ENV1 .. 7 = ENV8

    // Whether the envelope rows (0, 1, 14..19) and this voice's ENV1..ENV8 outputs each hold one
    // value at every place, the same in both, as their held records tell: a copy of the outputs
    // into the rows would leave them as they are.
    bool rowsHoldOutputs (const HeldTail* rows) const noexcept;

    // Links and per-block state; audio thread after preparation.
    ParamCache* paramCache = nullptr;
    ModulationRouter* router = nullptr;                 // null for the display voice
    float* ampCurve = nullptr;                          // buffer 0, by place in the sub-block
    float* filterCurve = nullptr;                       // buffer 1: ENV2 before its depth, by place in the sub-block
    float* env1Values = nullptr;                        // buffer 2, by place in the host block
    float* env2Values = nullptr;                        // buffer 3, by place in the host block
    int32_t blockOffset = 0;                            // set by the voice for each sub-block
    const std::atomic<float>* env1Adr = nullptr;
    const std::atomic<float>* env2Adr = nullptr;
    float startLevel = 0.0f;                            // set by the voice at startNote
    bool fillSharedTails = true;                        // set by the voice: false while a later voice of the block rewrites the shared rows
    VoicePass* pass = nullptr;                          // set by the voice: its render pass, null outside one
    bool sharesReads = true;                            // false reads every block value afresh (tests compare both)
    bool tellsHeldOutputs = true;                       // false leaves rowsHoldOutputs to every reader's compare (tests compare both)
    std::array<Envelope, numExtraEnvelopes> extraEnvelopes;
    std::array<float*, numExtraEnvelopes> extraRawBuffers {};     // buffers 4..9
    std::array<float*, numExtraEnvelopes> extraSourceBuffers {};  // buffers 10..15
    Envelope env1;
    Envelope env2;

private:
    enum EntryIndex { attackEntry, decayEntry, sustainEntry, releaseEntry,
                      attackCurveEntry, decayCurveEntry, releaseCurveEntry, depthEntry, entriesPerEnvelope };

    struct EnvEntries
    {
        std::array<ParamCacheEntry*, entriesPerEnvelope> entries {};
    };

    // One envelope's parameters for the sub-block: values, depth and which entries move per sample.
    struct EnvBlock
    {
        Envelope::Params params;
        float depth = 1.0f;
        std::array<ParamCacheEntry*, entriesPerEnvelope> liveEntries {};
        int numLive = 0;
        std::array<int, entriesPerEnvelope> liveIndex {};

        // What the block was worked out from, while it holds no per-sample entry.
        bool loaded = false;
        uint32_t speedBits = 0;
        std::array<uint32_t, entriesPerEnvelope> valueBits {};
    };

    void loadBlock (int envelope, float speed, bool adr) noexcept;
    float blockValue (ParamCacheEntry* entry, float fallback) noexcept;
    void keepReads (float speed, float depthScale) noexcept;
    static void readLive (EnvBlock& block, float speed) noexcept;
    static void apply (Envelope::Params& p, float& depth, int index, float value, float speed) noexcept;
    void publishTail (int source, int buffer, int rawBuffer, int from, float value, float rawValue,
                      bool idle) noexcept;
    void holdSharedRow (int source, int first, int end, float value, bool idle) noexcept;
    bool republishSteady (int n) noexcept;
    bool skipFlatDecays (int n) noexcept;
    void runEnvelopes (int n) noexcept;

    // The speed and depth scales every envelope of the voice takes for the sub-block.
    struct Scales
    {
        float speed = 1.0f;
        float depth = 1.0f;
    };
    // An extra envelope's three outputs: raw levels, values after depth, its shared row.
    struct ExtraRows
    {
        float* raw = nullptr;
        float* values = nullptr;
        float* row = nullptr;
    };
    Scales blockScales() noexcept;
    bool runFirstPair (int n, Scales scales, uint32_t& decaying) noexcept;
    void holdFirstPair (int n, float depthScale, uint32_t& decaying) noexcept;
    void renderFirstPair (int n, float depthScale, float& m1, float& m2) noexcept;
    void stepFirstPair (int n, Scales scales, float& m1, float& m2) noexcept;
    bool runExtraEnvelope (int k, int n, Scales scales, uint32_t& decaying) noexcept;
    void renderExtra (int k, int n, float depthScale, const ExtraRows& rows, float& e, float& m) noexcept;
    void stepExtra (int k, int n, Scales scales, const ExtraRows& rows, float& e, float& m) noexcept;
    void noteSteadyBlock (int n, bool allSteady, uint32_t decaying) noexcept;
    float* linkedBuffer (int index) const noexcept;
    void forgetHeldBelow (int tail, int first, int end) noexcept;
    bool switchOn (const std::atomic<float>* raw) const noexcept;
    void setCurrentSample (int position) noexcept;

    std::array<HeldTail, numVoiceBuffers> heldTails {};
    std::array<EnvEntries, numEnvelopes> envEntries {};
    // Kept from block to block: an unchanged one is not worked out again.
    std::array<EnvBlock, numEnvelopes> envBlocks {};
    // This voice's last block reads: kept while the envelope group holds at the revision they were made at.
    GroupReads reads;
    uint32_t heldAt = 0;            // the group's revision for this sub-block's reads, 0 if it may have changed
    uint32_t readGeneration = 0;    // the mapping edits counted before them
    bool readsKept = false;
    bool readsQuiet = false;
    bool reuseReads = false;
    float keptSpeed = 1.0f;
    float keptDepthScale = 1.0f;
    // The envelopes' entries and the five scales: the envelope group.
    std::array<ParamCacheEntry*, numEnvelopes * entriesPerEnvelope + 5> sharedEntries {};

    // The last sub-block left every envelope idle, sustaining or in a flat decay on unchanged reads,
    // its buffers filled with these values: while nothing changes, the next one leaves the same.
    struct Steady
    {
        bool kept = false;
        int offset = 0;
        int samples = 0;
        uint32_t decaying = 0;                       // a bit per envelope held in a flat decay
        int flatLeft = 0;                            // samples before the first of them ends
        std::array<float, numEnvelopes> values {};   // ENV1 .. ENV8 after their depth
        std::array<bool, numEnvelopes> idle {};
        std::array<float, numEnvelopes> positions {};  // what the editor sees: 0 while idle
        // The envelope rows as a look found every one of them untouched, for that sub-block start
        // and tail filling: rows found as they were then are untouched again.
        bool rowsSeen = false;
        int seenFirst = 0;
        bool seenFill = false;
        std::array<uint64_t, numEnvelopes> seenRows {};

        void hold (int k, float value, bool isIdle) noexcept
        {
            values[(size_t) k] = value;
            idle[(size_t) k] = isIdle;
            positions[(size_t) k] = isIdle ? 0.0f : value;
        }
    };
    Steady heldBlock;
    ParamCacheEntry* envSpeedScale = nullptr;
    ParamCacheEntry* envDepthScale = nullptr;
    ParamCacheEntry* allSpeed = nullptr;
    ParamCacheEntry* allDepth = nullptr;
    ParamCacheEntry* allSpeedDepth = nullptr;
};
