#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <cstdint>
#include "engine/Chorus.h"
#include "engine/Delay.h"
#include "engine/ExtraFilterNode.h"
#include "engine/FDNReverb.h"
#include "engine/FreezeNode.h"
#include "engine/TanhCompNode.h"
#include "processor/Handover.h"

class ParamCache;

// The master effects: seven stages run over the summed output once per block, in the
// order of the user's effect modules. The editor sets the order and the switches from
// the message thread while blocks run; neither side ever waits for the other.
class EffectsChain
{
public:
    static constexpr int maxStages = 8;
    static constexpr int numEffects = 7;

    // Effect letters in stage-index order: extra filter, chorus, delay, reverb, freeze,
    // saturator, main volume. Any other character names no stage.
    static constexpr std::array<char, numEffects> effectLetters { 'F', 'C', 'D', 'R', 'Z', '3', 'G' };

    EffectsChain();

    // Message thread, while no block runs: hands the cache and vowel pointers to the
    // stages and prepares them; this is where the stages allocate.
    void prepare (double rate, int blockSize, int numChannels);

    // Audio thread: runs the current order over the buffer in place. A one-channel
    // buffer is processed as a pair whose two sides are the same samples. A stage that
    // runs again after blocks in which it did not (switched off, or out of the order)
    // starts from rest.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Audio thread: a block in which the chain does not run, as while the freeze plays in its
    // place. The stages that ran before start from rest when they run again.
    void skipBlock() noexcept { restartReturningStages (0); }

    // Audio thread, or while no block runs: clears every stage's running state.
    void reset() noexcept;

    // Any thread: the audio thread resets the stages at the start of its next block.
    void requestReset() noexcept { requests.raise (resetRequest); }

    // Message thread: the editor's whole spawn order, one module code per entry. The
    // effect letters among the first count codes, at most eight, become the new order;
    // the audio thread sees the old or the new order, never a mix.
    void setOrder (const char* codes, int count) noexcept;

    // The order as last published: any thread.
    int getNumStages() const noexcept;
    SignalNode* getStage (int index) noexcept;

    // The preparing thread; process() picks up a changed cache on its own.
    void setParamCache (ParamCache* cache) noexcept { paramCache = cache; }
    void setVowelFlags (const handover::Relaxed<int>* set, const handover::Relaxed<bool>* contrast) noexcept
    {
        vowelSet = set;
        vowelContrast = contrast;
    }
    void setReverbBrokenFlag (const handover::Relaxed<bool>* flag) noexcept { reverb.engine.broken = flag; }

    // Hands the cache and the vowel pointers to the stages without preparing them.
    void wireParamCache() noexcept;

    Freeze& getFreeze() noexcept { return freeze.engine; }

    // Switches, written by the editor (freezeOn by the block loop), read by the audio thread.
    handover::Relaxed<bool> chorusOn { false };
    handover::Relaxed<bool> delayOn { false };
    handover::Relaxed<bool> reverbOn { false };
    handover::Relaxed<bool> extraFilterOn { false };
    handover::Relaxed<bool> freezeOn { false };
    handover::Relaxed<bool> tanhCompOn { false };
    handover::Relaxed<bool> mainVolOn { false };

    ChorusNode chorus;
    DelayNode delay;
    ReverbNode reverb;
    ExtraFilterNode extraFilter;
    FreezeNode freeze;
    TanhCompNode tanhComp;
    MainVolNode mainVol;

private:
    // The whole order in one word, so that it is published by one atomic store: bits 0..3
    // hold the count, then four bits per entry hold the stage index.
    using PackedOrder = uint64_t;
    static constexpr int countBits = 4;
    static constexpr int entryBits = 4;
    static constexpr PackedOrder fieldMask = 0xF;
    static constexpr uint32_t resetRequest = 1u;
    // The freeze's loop is the block loop's to clear; a stage's return leaves it alone.
    static constexpr int freezeIndex = 4;
    static_assert (effectLetters[freezeIndex] == 'Z');

    static PackedOrder defaultOrder() noexcept;
    static int countOf (PackedOrder packed) noexcept { return (int) (packed & fieldMask); }
    static int stageIndexAt (PackedOrder packed, int entry) noexcept
    {
        return (int) ((packed >> (countBits + entryBits * entry)) & fieldMask);
    }
    void applyPublishedOrder() noexcept;
    uint32_t runningStages() const noexcept;
    void restartReturningStages (uint32_t running) noexcept;

    ParamCache* paramCache = nullptr;
    const handover::Relaxed<int>* vowelSet = nullptr;
    const handover::Relaxed<bool>* vowelContrast = nullptr;

    std::array<SignalNode*, numEffects> stages {};         // by stage index
    std::array<const handover::Relaxed<bool>*, numEffects> switches {};   // by stage index
    std::atomic<PackedOrder> publishedOrder;              // setOrder writes, the audio thread reads
    PackedOrder appliedOrder = 0;                         // audio thread only, like order and numStages
    std::array<SignalNode*, maxStages> order {};
    int numStages = 0;
    handover::RequestFlags requests;                      // any thread raises, the audio thread takes

    // Stages by bit of their index, audio thread only: those that ran in the last block, and
    // those that have stopped since they last ran and still hold what they held then.
    uint32_t ranLastBlock = 0;
    uint32_t heldFromBefore = 0;

    double sampleRate = 44100.0;
    int blockSize = 512;

    JUCE_DECLARE_NON_COPYABLE (EffectsChain)
};
