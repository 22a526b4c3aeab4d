#pragma once

#include <JuceHeader.h>
#include <array>
#include "engine/HeldTail.h"
#include "engine/OnePole.h"
#include "processor/Handover.h"

class ParamCacheEntry;
class ModulationRouter;

// One of the eight modulation step sequencers: sixteen step values played in
// time (free, tempo-locked or locked to the host's position) or one step per note.
class StepSeqEngine
{
public:
    static constexpr int maxSteps = 16;
    static constexpr int bufferSize = 2048;
    static constexpr float defaultStepValue = 0.5f;
    static constexpr float smoothThreshold = 0.001f;
    static constexpr double maxGlideMs = 125.0;
    static constexpr float swingThreshold = 0.001f;
    static constexpr double minStepsPerSecondShare = 0.005;   // of 16 steps per second at speed 0
    static constexpr double stepsPerSecondSpan = 0.995;
    static constexpr double fullStepsPerSecond = 16.0;
    static constexpr double minimumSyncBpm = 20.0;
    static constexpr double fallbackBpm = 120.0;
    static constexpr double millisecondsPerMinute = 60000.0;

    struct Bindings
    {
        ParamCacheEntry* speed = nullptr;
        ParamCacheEntry* depth = nullptr;
        ParamCacheEntry* swing = nullptr;
        ParamCacheEntry* smooth = nullptr;
        ParamCacheEntry* allSpeed = nullptr;
        ParamCacheEntry* allSpeedDepth = nullptr;
        float* sourceBuffer = nullptr;
        int sourceIndex = -1;
        ModulationRouter* router = nullptr;
        const handover::Relaxed<float>* hostBpm = nullptr;   // the block loop writes, the message thread reads too
        std::atomic<float>* retrig = nullptr;
        std::atomic<float>* perNote = nullptr;
        std::atomic<float>* noteSyncBeat = nullptr;
        std::atomic<float>* stepCount = nullptr;
    };

    // Host transport as the block loop last saw it.
    struct Transport
    {
        bool playing = false;
        double ppq = 0.0;
        double beatsPerSample = 0.0;   // 0 until the host has given a position
    };

    // Switches refreshed by the block loop every block.
    struct Switches
    {
        bool retrigger = false;
        bool perNote = false;
        double noteSyncBeats = 0.0;    // beats per step; 0 = free
        int stepCount = maxSteps;
    };

    StepSeqEngine();

    void prepare (double rate) noexcept;
    void bind (const Bindings& b)
    {
        bindings = b;
        heldTail.forget();
        restKept = {};
    }

    // Audio thread.
    void setTransport (const Transport& t) noexcept { transport = t; }
    void setSwitches (const Switches& s) noexcept;
    const Switches& getSwitches() const noexcept { return switches; }
    void noteOn() noexcept;
    void process (int numSamples) noexcept
    {
        if (! (readsHeld && restsOnHeldReads (numSamples)))
            processAfresh (numSamples);
    }

    // Restore and the editor's step display write, the audio thread reads.
    void setStepValue (int step, float v) noexcept { stepValues[(size_t) step] = v; }
    float getStepValue (int step) const noexcept { return stepValues[(size_t) step].load(); }
    // The sixteen cells, which the step display edits in place.
    handover::Relaxed<float>* stepValueCells() noexcept { return stepValues.data(); }

    int getCurrentStep() const noexcept { return currentStep.load(); }
    float getValue() const noexcept { return value; }
    double getPosition() const noexcept { return position; }
    double getSyncPeriodMs() const noexcept { return syncPeriodMs; }

    // Adds d > 0 to pos, a position below upper, at most limit times while the sum stays below
    // upper; returns how many sums stayed. The position is the one the adds one by one give.
    static int advanceInside (double& pos, double d, double upper, int limit) noexcept;

    // advanceInside's closed form for one increment, step end and binade of the position, kept
    // so that block after block in the same step needs no division. Below 1, where a step spans
    // several binades, the form of each binade serves up to its top.
    struct InsideUnits
    {
        double d = 0.0;
        double upper = 0.0;
        uint64_t biased = 0;        // the binade's biased exponent; 0: nothing kept
        double toUnits = 0.0;
        double unit = 0.0;
        int64_t step = 0;
        int64_t end = 0;
        bool endsBelowUpper = false;   // end is the binade's top, below the step's end

        // advanceInside (pos, d, upper, limit) when its closed form gives the same result from
        // what is kept; false, with pos untouched, where it does not hold.
        bool advance (double& pos, double d, double upper, int limit, int& taken) const noexcept;
        // Keeps the closed form for pos, d and upper where advanceInside would use it.
        void keep (double pos, double d, double upper) noexcept;
        // How many sums of d stay inside from pos, by the kept form; -1 where it does not serve pos.
        int64_t sumsInside (double pos) const noexcept;
        // pos's place in units, where sumsInside serves it.
        int64_t unitsOf (double pos) const noexcept { return (int64_t) (pos * toUnits); }
    };

    // The global speed factor of the block when no modulation moves either scale, which every
    // engine then reads alike; 0 when one is modulated, as each engine may then read another value.
    static float unmodulatedSpeedFactor (ParamCacheEntry* allSpeed, ParamCacheEntry* allSpeedDepth) noexcept;

    // Set by the block loop before process: a factor above 0 stands for the engine's own reads.
    float commonSpeedFactor = 0.0f;
    // Set by the block loop before process: every entry the engine reads holds the value it had
    // in the last block, so a block that rests on in its step needs none of those reads.
    bool readsHeld = false;

    // Whether the last block left the engine resting free of the transport on the common factor.
    bool restsFreeOn (float factor) const noexcept
    {
        return restKept.kept && restFree && factor > 0.0f && std::bit_cast<uint32_t> (factor) == restKept.factor;
    }
    // process (numSamples) for engines that all rested free on the factor they are given again,
    // with their reads held: each engine that rests on moves on; returns a bit for each engine
    // that does not, left as it was for the caller to process.
    static uint32_t restFreeBank (StepSeqEngine* engines, int count, int numSamples) noexcept;

private:
    float speedFactor() const noexcept;
    void updateSyncPeriod (int count) noexcept;
    void moveTo (int newStep) noexcept;

    std::array<handover::Relaxed<float>, maxSteps> stepValues;
    Bindings bindings;
    Transport transport;
    Switches switches;
    double syncPeriodMs = 0.0;
    handover::Relaxed<int> currentStep { 0 };   // audio thread writes, editor reads
    double sampleRate = 44100.0;
    double position = 0.0;                      // in steps, 0 .. count
    int step = 0;
    float value = 0.0f;
    HeldTail heldTail;                          // the output row past the block
    InsideUnits restUnits;                      // for the blocks that rest inside a step

    // What the last block that rested inside its step read: a block on the same reads, step and
    // count rests again, and moves the position alone by restUnits.
    struct RestKey
    {
        bool kept = false;
        int step = 0;
        int count = 0;
        uint32_t depth = 0, smooth = 0, factor = 0, speed = 0, swing = 0, stepValue = 0;
        double syncPeriodMs = 0.0;

        bool operator== (const RestKey&) const noexcept = default;
    };
    RestKey restKept;
    bool restFree = false;   // restKept was kept with neither per-note steps nor a note sync
    bool restsAgain (const RestKey& key, int n) noexcept;
    bool restsOnHeldReads (int n) noexcept;
    bool moveAtRest (int n) noexcept;
    void keepRest (const RestKey& key) noexcept;
    void processAfresh (int numSamples) noexcept;

    // One block's output as the glide writes it: its value, the step it glides to and where the
    // block's last run went steady. A local of the block, so that the loops keep it in registers.
    struct Glide
    {
        StepSeqEngine* engine;
        float* output;
        int n;
        float a;              // the glide coefficient
        float depth;
        float v;
        int st;
        float target;
        int steadyFrom;       // where the block's last run went steady; n while it did not

        [[gnu::always_inline]] inline void follow (int newStep) noexcept;
        [[gnu::always_inline]] inline void emit (int i) noexcept;
        [[gnu::always_inline]] inline void emitRun (int from, int to) noexcept;
        bool settled() const noexcept { return std::bit_cast<uint32_t> (onePole (v, target, a)) == std::bit_cast<uint32_t> (v); }
    };
    // The block values, read once at its start.
    struct BlockReads
    {
        float depth = 1.0f, smooth = 0.0f, speed = 0.0f, swing = 0.0f;
    };
    // A free-running block's step increment and swing.
    struct FreeSteps
    {
        int count = 1;
        double inc = 0.0;
        bool swung = false;
        double evenFactor = 1.0, oddFactor = 1.0;
    };
    BlockReads readBlock() noexcept;
    float targetOf (int k, float depth) const noexcept;
    void publishValue() noexcept;
    [[gnu::always_inline]] inline void runSongLocked (Glide& glide, int count, double beatsPerStep) noexcept;
    [[gnu::always_inline]] inline bool runFree (Glide& glide, const BlockReads& reads, float factor, int count) noexcept;
    bool restInsideStep (Glide glide, const RestKey& key, const FreeSteps& steps) noexcept;
    [[gnu::always_inline]] inline double runSteps (Glide& glide, const FreeSteps& steps, double pos) noexcept;
    // While restKept holds: the position in restUnits' units, and how many more samples stay in the step.
    int64_t restPositionUnits = 0;
    int64_t restSamplesLeft = -1;

    // The glide coefficient of the last smooth value, which costs an exp to work out.
    uint32_t glideSmoothBits = 0;
    float glideCoefficient = 1.0f;
};
