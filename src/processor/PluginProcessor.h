#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <vector>

#include "controls/ColourPalette.h"
#include "controls/StepSequencer.h"
#include "engine/Action.h"
#include "engine/DisplayBuffer.h"
#include "engine/EffectsChain.h"
#include "engine/HeldTail.h"
#include "engine/Lfo.h"
#include "engine/MagnetData.h"
#include "engine/ScaleCurves.h"
#include "engine/StepSeqEngine.h"
#include "engine/Synth.h"
#include "engine/WaveFollowerState.h"
#include "engine/ZeroPages.h"
#include "processor/CpuMeter.h"
#include "processor/GrabRelease.h"
#include "processor/HostPosition.h"
#include "processor/Handover.h"
#include "processor/MagnetRecorder.h"
#include "processor/ModulationRouter.h"
#include "processor/MonoMode.h"
#include "processor/OutputStage.h"
#include "processor/ParamCache.h"
#include "processor/RackSound.h"
#include "processor/StateRestore.h"
#include "processor/TravelRequests.h"

class MagnetEngine;

// The plug-in's audio processor: owns every engine object and runs the block loop.
class ZelnProcessor : public juce::AudioProcessor
{
public:
    template <typename T> using Cell = handover::Relaxed<T>;

    static constexpr int numMagnets = 8;
    static constexpr int numGlobalLfos = 8;
    static constexpr int numStepSeqs = 8;
    static constexpr int numWaveFollowers = 4;
    static constexpr int numExtSources = 4;
    static constexpr int numDisplayBuffers = 5;
    static constexpr int numSwitchParams = 26 + numGlobalLfos;
    static constexpr int numMagnetSwitches = 11; // ten switches and the cluster
    static constexpr int numMagMacros = 14;
    static constexpr int looperCapacity = 384000;
    static constexpr int scopeRingSize = 2048;
    static constexpr int maxSpawnEntries = 64;
    static constexpr int maxRecentVoices = 16;
    static constexpr int restoreSilentBlocks = 4;
    static constexpr int fewestVoiceLimit = 12;      // the Settings panel's smallest voice count

    // One magnet macro: moves one property of every existing magnet.
    struct MagMacroState
    {
        struct MagnetBinding
        {
            std::atomic<float>* raw = nullptr;
            juce::RangedAudioParameter* parameter = nullptr;
            juce::NormalisableRange<float> range { 0.0f, 1.0f };

            // The raw value the blocks play, normalised; the raw value must be bound.
            float played() const noexcept
            {
                return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (raw->load (std::memory_order_relaxed)));
            }

            // The parameter's own value, which the host and the editor set and see; the
            // macros' moves leave it alone.
            float own() const noexcept { return parameter != nullptr ? parameter->getValue() : played(); }
        };

        GrabRelease grab;
        const char* macroParamId = nullptr;
        const char* magnetParamBase = nullptr;
        std::atomic<bool> tickOwned { false };       // the editor tick decides, the audio thread leaves such a table alone
        bool wasDragged = false;                     // editor tick only
        bool takenBack = false;                      // editor tick only: took the table from the blocks at its last tick
        float lastMacroValue = 0.0f;                 // editor tick only
        Cell<int> idleTicks { 0 };                   // editor tick and audio thread
        Cell<bool> settled { false };
        Cell<bool> dormant { true };
        juce::RangedAudioParameter* macroParam = nullptr;
        std::array<MagnetBinding, numMagnets> magnetBindings;
        bool bound = false;
        bool externallyMapped = false;               // audio thread: a source other than the Macro drives it

        // Looked up once in prepareToPlay so the block loop never searches by ID.
        int macroSlot = -1;
        std::array<int, numMagnets> magnetSlots { -1, -1, -1, -1, -1, -1, -1, -1 };
        std::array<ParamCacheEntry*, numMagnets> magnetEntries {};
    };

    // A target slot that the Macro source can grab: its parameter and raw value.
    struct MacroTarget
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;
    };

    // Copies of switch parameters that the block loop refreshes every block.
    struct EngineFlags
    {
        Cell<bool> delayFeedbackLoop { false };
        Cell<int> delayFbMode { 2 };
        Cell<bool> brickwallLimiter { true };
        Cell<bool> reverbBroken { false };
        Cell<bool> zoomOutRepeat { true };
        Cell<bool> octaveMode12 { false };
        Cell<bool> octNegFM { false };
        Cell<bool> phaseDelayFull { false };
        Cell<bool> outlineMagnets { false };
        Cell<int> vowelSet { 0 };
        Cell<bool> vowelContrast { true };
        Cell<bool> magnetsPaused { false };
        Cell<bool> autoZoom { false };
        Cell<bool> hardWall { false };
        Cell<bool> normalize { false };
        Cell<bool> subFullQuality { true };
        Cell<bool> autoDamp { true };
        Cell<bool> sameForm { false };
    };

    struct ExtSourceState
    {
        Cell<int> type { 0 };
        Cell<float> value { 0.5f };
    };

    ZelnProcessor();
    ~ZelnProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==========================================================================
    const juce::String getName() const override { return "ZELN"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    // The delay and the reverb ring on after the last note while they are in the rack.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Validators reject a program without a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==========================================================================
    void processMacroGrabRelease() noexcept;
    void processMagnetMacros() noexcept;
    // A magnet macro whose modulation mapping is gone: each magnet it moved plays its own value
    // again, the one set last or where the move began, and its grab slot is freed. Called by the
    // side that owns the macro's grab table.
    void endMagnetMoves (MagMacroState& macro) noexcept;

    juce::ValueTree getFullState();

    // Aims the CPU meter at the global LFOs' timings and the display voice's; message thread.
    // While "Prof Voice" is on the block loop re-aims the voice statistics itself.
    void aimCpuMeter() noexcept;
    void restoreFromState (const juce::ValueTree& tree);

    // Held over every set of the parameters in bulk (a restore, Load Init), message thread. No
    // block runs meanwhile; first every macro lets go, and each parameter the macros moved plays
    // its own value again, so that what the set writes is what plays, what the host reads and
    // what the next save stores. At the end the magnet macros sleep where their knobs now stand.
    class BulkSet
    {
    public:
        explicit BulkSet (ZelnProcessor& owner);
        ~BulkSet();

    private:
        ZelnProcessor& processor;
        const bool wasSuspended;

        JUCE_DECLARE_NON_COPYABLE (BulkSet)
    };

    static juce::File getStateDebugFile();

    // The user's preset folder, ~/.config/ZELN/Presets; readers and writers create it.
    static juce::File getPresetsDirectory();
    static constexpr int numPresetCategories = 12;
    static constexpr std::array<const char*, numPresetCategories> kPresetCategories {
        "Bass", "Lead", "Pad", "Keys", "Pluck", "Arp", "Sequence", "Chord", "FX", "Drone", "Vox", "Bells"
    };

    //==========================================================================
    juce::String presetName, presetCategory;

    std::array<SynthVoice*, Synth::maxVoices> voices {};
    // Voice 0's magnet engine, published by prepareToPlay once the voices are built; the editor tick reads.
    std::atomic<const MagnetEngine*> displayMagnetEngine { nullptr };
    int numVoices = 0;
    std::array<Cell<float>, numGlobalLfos> lfoProfileMicros {}; // audio thread writes, CPU meter reads
    Cell<int> voiceLimit { Synth::maxVoices };                   // editor and restore write, synth reads
    Cell<bool> extraOscSpawned { false }, monoSpawned { false }; // setRackSound writes, block loop reads

    Synth synth;
    EffectsChain effectsChain;
    juce::AudioProcessorValueTreeState apvts;
    std::array<DisplayBuffer, numDisplayBuffers> displayBuffers;
    ColourPalette colourPalette;
    ModulationRouter router;
    ParamCache paramCache;
    StepSequencer stepSequencer;
    CpuMeter cpuMeter;
    std::array<Lfo, numGlobalLfos> globalLfos;
    std::array<StepSeqEngine, numStepSeqs> stepSeqEngines;
    Action action;
    MagnetRecorder magnetRecorder;

    std::array<std::atomic<float>*, numSwitchParams> switchParams {};
    std::array<std::array<std::atomic<float>*, numMagnetSwitches>, numMagnets> magnetSwitchParams {};

    std::array<WaveFollowerState, numWaveFollowers> waveFollowers;
    std::array<WaveFollowerState*, numWaveFollowers> waveFollowerPtrs {};
    // Followers run exactly while their running mark is set. The editor asks for a start
    // (the record initialised) or a stop (the record reset) and the block loop carries it
    // out, so only the audio thread writes the records' fields and the marks.
    std::array<Cell<bool>, numWaveFollowers> waveFollowerRunning {};   // block loop writes, display voice reads
    std::array<Cell<bool>, numWaveFollowers> waveFollowerWanted {};    // editor writes, block loop reads
    handover::RequestFlags waveFollowerRequests;                      // editor raises, block loop takes

    // Message thread: follower f (0..3) should run, or stop, from the next block on.
    void requestWaveFollower (int follower, bool run) noexcept;
    // Audio thread, at the start of every block.
    void applyWaveFollowerRequests() noexcept;
    bool anyWaveFollowerRunning() const noexcept;

    // How much of the rings a recording fills, and a running count of recorded samples.
    // One word, so a save reads a count and a head from the same block; the count
    // shows a save which ring positions were recorded over while it copied.
    struct LooperExtent
    {
        static constexpr uint64_t totalMask = (1ull << 26) - 1;

        uint64_t samplesRecorded : 19 = 0;   // at most looperCapacity
        uint64_t writeHead : 19 = 0;         // 0 .. looperCapacity - 1
        uint64_t recordedTotal : 26 = 0;     // samples recorded, modulo 2^26
    };
    static_assert (looperCapacity < (1 << 19));

    // A new count and head: the message thread while no block runs (restore, tests), or the block loop.
    void setLooperExtent (int samplesRecorded, int writeHead) noexcept;
    int looperSamplesRecorded() const noexcept { return (int) looperExtent.load().samplesRecorded; }
    int looperWriteHead() const noexcept { return (int) looperExtent.load().writeHead; }

    // Looper: per magnet x and y rings of looperCapacity samples, magnet m at m * looperCapacity.
    // The block loop writes them (recording and overdub) with handover::storeElement while a
    // save may read them; a restore writes them while no block runs.
    ZeroedFloats looperX, looperY;
    Cell<LooperExtent> looperExtent;                             // block loop records, restore sets, save reads
    Cell<bool> looperRecording { false };
    Cell<bool> looperCaptured { false };
    Cell<int> looperFrozenWriteHead { 0 };                       // editor's capture and restore write, block loop and save read
    std::array<double, numMagnets> looperPhase {};
    std::array<Cell<float>, numMagnets> looperRecSpeed {};       // editor's capture and restore write
    std::array<Cell<bool>, numMagnets> looperMagRec {};
    int looperDirection = 1;
    bool looperPingPong = false;
    std::array<int, numMagnets> looperMagDirection { 1, 1, 1, 1, 1, 1, 1, 1 };
    Cell<float> looperLoopStart { 0.0f }, looperLoopEnd { 1.0f };  // block loop copies the parameters, editor logs them
    Cell<bool> looperPlaying { false };                          // block loop copies the parameter, save reads
    bool looperNoteRetrig = false;
    int looperBarLength = 64;
    Cell<float> looperProgress { 0.0f };                         // audio thread writes, editor reads

    // A looper change the editor asks for. The block loop carries it out before anything
    // else in its next block, where the write head, the speeds and the host position are its own.
    struct LooperRequest
    {
        float loopStart = 0.0f, loopEnd = 1.0f;   // capture: the region playback starts on
        int barLength = 64;                       // capture: sixteenths, for the alignment to the host
        int direction = 1;                        // capture and direction: every magnet's playback direction
    };
    enum LooperRequestBits : uint32_t
    {
        looperRequestCapture = 1u << 0,     // stop recording, freeze the ring, start playback aligned to the host
        looperRequestOverdub = 1u << 1,     // the magnets that exist now join the captured set
        looperRequestDirection = 1u << 2,   // every magnet plays in the request's direction
        looperRequestForget = 1u << 3       // the recording goes: the looper as a fresh instance has it
    };
    // Message thread: publishes the request (the latest payload wins) and raises its bits.
    void requestLooper (uint32_t bits, const LooperRequest& request) noexcept;
    // Audio thread, first in the block; position is the host's, when it gave one.
    void applyLooperRequests (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    // Message thread: nothing records or plays and the recording goes at the next block; a save
    // from now on holds no loop.
    void forgetLooper();
    // The playback position that lines a loop of loopLength samples up with the host's bar grid.
    static double looperAlignedPhase (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                      int barLength, int loopLength) noexcept;

    handover::TripleBuffer<LooperRequest> looperRequest;         // editor publishes, block loop pulls
    handover::RequestFlags looperRequests;                       // editor raises, block loop takes
    // For tests: the block loop calls it with a forget request in hand, just before it clears the
    // recording, where a save on another thread may run. Set while no block runs.
    Cell<void (*) (ZelnProcessor&)> beforeLooperForgotten { nullptr };

    std::array<MagnetData, numMagnets> magnets;
    TravelRequests travelRequests;                               // editor asks, block loop carries out
    std::array<MagPosModData, numMagnets> magPosMods;
    std::array<ExtSourceState, numExtSources> extSources;
    // The constant rows of the external sources and the Macro, refilled only when their value changes.
    std::array<HeldTail, numExtSources> externalRowsHeld {};
    HeldTail macroRowHeld;
    Cell<float> hostBpm { 120.0f };                               // block loop writes, editor and restore read
    Cell<float> octaveShiftValue { 0.0f };
    Cell<float> stereoPathValue { 0.0f };
    Cell<float> viewZoomX { 0.0f }, viewZoomY { 0.0f };
    std::array<Cell<float>, 7> viewState {};                     // audio thread writes, waveform screen reads
    std::array<float, 6> viewSmoothing {};

    EngineFlags flags;
    std::atomic<bool> restorePending { false };                  // set by host restore and editor, taken by the editor tick
    Cell<int> silentBlocks { 0 };
    Cell<bool> fullDisplayMode { false };
    Cell<bool> groupDisplayOn { true };
    Cell<float> actionImpulse { 0.0f };
    Cell<float> magnetSpeedFactor { 1.0f };
    Cell<float> autoZoomFactor { 1.0f };
    Cell<float> autoZoomShift { 0.0f };
    Cell<float> displayVariation { 0.0f };

    std::array<SynthVoice*, maxRecentVoices> recentVoices {};
    int recentVoiceCount = 0;
    int voicesPausedAs = -1;                                     // the pause the voice engines hold; -1 none yet

    std::array<Cell<float>, scopeRingSize> scopeRing {};         // block loop writes, oscilloscope reads
    Cell<int> scopeWriteIndex { 0 };
    Cell<bool> scopeOn { false };                                // editor writes, block loop reads

    // Freeze status: written by the block loop, read by the editor.
    Cell<bool> freezeActiveCopy { false }, freezeFrozenPlaying { false }, freezeHostPlaying { false },
               freezeActiveSeen { false }, freezeStatusInitialised { false }, freezeWasPlaying { false };

    Cell<bool> pendingFreeze { false };                          // restore raises (release), block loop takes (acquire), engine reset drops

    Cell<bool> displayFrameRequest { true };
    Cell<bool> editorOpen { false };
    // Frames for the wave followers, on the block loop's own clock at the editor's frame rate,
    // so that the followers move the same with or without a window. Audio thread only.
    Cell<bool> followerFrameRequest { false };
    int followerFrameCountdown = 0;

    // Message thread: the rack's effects, Mono, extra oscillators and wave followers reach the
    // engine; the block loop takes the effect order at its next block. Called by the restore
    // with the restored order and by the editor whenever its rack changes.
    void setRackSound (const RackSound& sound) noexcept;
    const RackSound& getRackSound() const noexcept { return rackSound; }

    RackSound rackSound;                                         // message thread
    Cell<uint64_t> rackEffects { 0 };                            // setRackSound writes, block loop reads
    // The rack's effects and the switched-on presence parameters the chain's order was built from.
    uint64_t appliedRackEffects = ~uint64_t {};                  // audio thread only
    uint32_t appliedPresence = ~uint32_t {};

    std::array<char, maxSpawnEntries> spawnCodes {};
    std::array<int, maxSpawnEntries> spawnIndices {};
    int spawnCount = 0;
    juce::String spawnOrderText, spawnExtraIdxText;
    std::atomic<bool> restoringState { false };                  // a restore sets it, the editor's hand-off clears it

    GrabRelease grabSlots;
    bool macroScanDone = false;            // audio thread: the Macro's mapping scan and the tables it saw
    uint32_t macroScanGeneration = 0;
    bool magMacroScanDone = false;         // audio thread: which Mag Macros other sources modulate, and when seen
    uint32_t magMacroScanGeneration = 0;
    bool magMacrosMapped = false;          // audio thread: at that scan, some Mag Macro had such a mapping
    Cell<int> heldTargetSlot { -1 };                             // editor tick writes, macros read
    Cell<int> heldMagnet { -1 };
    Cell<int> selectedMagnet { 0 };

    Cell<float> looperStripZoom { 1.0f }, looperStripZoomCenter { 0.5f };  // editor tick writes, a save reads
    std::array<MagMacroState, numMagMacros> magMacros;
    Cell<uint16_t> macroDragMask { 0 };                          // editor tick writes, macros read
    Cell<int> macroDragMaskPrevious { 0 };

    // Message thread: a parameter's value as the blocks play it, normalised. The macros' grabs
    // move the raw value on the audio thread without the host or the parameter hearing of it.
    float soundingValue (juce::RangedAudioParameter& parameter);

    // Macro-source targets by slot, and the knobs the macros read; bound in prepareToPlay.
    std::array<MacroTarget, ModulationRouter::numTargets> macroTargets {};
    juce::RangedAudioParameter* macro1Param = nullptr;
    juce::RangedAudioParameter* macroMacroParam = nullptr;
    int macro1Slot = -1;

    OutputStage::GainRamp gainRamp;                                 // audio thread, all channels
    std::array<OutputStage::DcBlocker, 2> dcBlockers {};           // channels 0 and 1
    OutputStage::BrickwallLimiter limiter;                          // audio thread, all channels
    OutputStage::Fade fade;                                         // audio thread, all channels

    //==========================================================================
    // The block loop (ProcessBlock.cpp). Everything it reads by ID is looked up
    // once in prepareToPlay.
    static constexpr int maxChunk = 2048;            // router rows and position tracks hold one chunk
    static constexpr int outputChannels = 2;         // what the instance plays: a stereo pair
    static constexpr int numBlockEntries = 96;       // 48 global entries and eight per envelope 3..8

    struct BlockBindings
    {
        std::array<std::atomic<float>*, numExtSources> sourceType {};
        std::array<ParamCacheEntry*, numExtSources> sourceDepth {};
        std::atomic<float>* stereoPath = nullptr;
        std::atomic<float>* monoEnabled = nullptr;
        std::atomic<float>* glideMode = nullptr;
        std::atomic<float>* monoRetrigger = nullptr;
        std::atomic<float>* freezeEnabled = nullptr;
        std::atomic<float>* magSp = nullptr;
        std::atomic<float>* actionEnabled = nullptr;
        std::atomic<float>* attraction = nullptr;
        std::atomic<float>* actionRepulsion = nullptr;
        std::atomic<float>* actionFriction = nullptr;
        std::atomic<float>* macro1 = nullptr;
        std::atomic<float>* unisonVoices = nullptr;
        std::array<std::atomic<float>*, RackSound::numEffects> presence {};   // in RackSound::effectLetters order
        std::array<std::atomic<float>*, numGlobalLfos> lfoRetrig {};
        std::array<std::atomic<float>*, numGlobalLfos> lfoPerVoice {};
        std::array<std::array<std::atomic<float>*, 4>, numStepSeqs> stepSeqSwitches {};
        // Each sequencer's speed, depth, swing and smooth, then the global speed scales.
        std::array<ParamCacheEntry*, numStepSeqs * 4 + 2> stepSeqEntries {};
        std::array<ParamCacheEntry*, numBlockEntries> refreshed {};
        std::array<std::array<ParamCacheEntry*, 5>, 5> extraOsc {};
        std::array<std::array<ParamCacheEntry*, 2>, numWaveFollowers> waveFollower {}; // smooth, depth
        std::array<ParamCacheEntry*, 7> delay {};
        std::array<ParamCacheEntry*, numMagnets> magSpeed {};
        std::atomic<float>* oscShape = nullptr;
        std::array<std::atomic<float>*, 5> eoShape {}, eoOctave {};
        ParamCacheEntry *octaveShift = nullptr, *glideTime = nullptr, *allSpeed = nullptr, *allSpeedDepth = nullptr,
                        *actionDepth = nullptr, *actionSmooth = nullptr, *looperScrub = nullptr, *gain = nullptr,
                        *zoomX = nullptr, *zoomY = nullptr, *centerX = nullptr, *centerY = nullptr,
                        *phaseGlobal = nullptr, *warpX = nullptr, *magZoom = nullptr, *magCenter = nullptr;
    };

    static float magnetSpeedCurve (float x) noexcept { return ScaleCurves::magnetSpeed (x); }
    static float commonSpeedCurve (float x) noexcept { return ScaleCurves::speed (x); }

    BlockBindings blockBindings;
    // The switches' raw values as copySwitches last copied them: it copies again only after one
    // moves. Which switches it watches is chosen at each copy (watchSwitches).
    static constexpr int freezeActiveSwitch = 18, looperPlayingSwitch = 23;   // in switchParams
    static constexpr int firstLfoBeatsSwitch = 26;                            // then one per global LFO
    static constexpr int numWatchedSwitches = numSwitchParams + numMagnets * numMagnetSwitches;
    std::array<const std::atomic<float>*, numWatchedSwitches> watchedSwitches {};
    std::array<uint32_t, numWatchedSwitches> watchedSwitchBits {};
    int numWatched = 0;
    bool switchesCopied = false;
    // The step values as copyStepValues last gave them to the engines, which read their own cells.
    static constexpr int numStepValues = numStepSeqs * StepSeqEngine::maxSteps;
    std::array<const std::atomic<float>*, numStepValues> stepValueParams {};
    std::array<uint32_t, numStepValues> stepValueBits {};
    bool stepValuesCopied = false;
    // The step sequencers' switches and their raw values as the engines were last given them.
    std::array<const std::atomic<float>*, numStepSeqs * 4> watchedStepSeqSwitches {};
    std::array<uint32_t, numStepSeqs * 4> watchedStepSeqBits {};
    int numWatchedStepSeq = 0;
    bool stepSeqSwitchesGiven = false;
    // The sequencers' entries as they held after the last block that read them, and the common
    // speed factor those reads gave.
    ParamCache::HeldGroup stepSeqHeld;
    float stepSeqCommonSpeed = 0.0f;
    // Every sequencer rested free of the transport on stepSeqCommonSpeed in the last block.
    bool stepSeqsRestFree = false;
    // The global LFOs' depth entries after a block that left every LFO silent on them: while
    // the group holds, each LFO only publishes its zero again.
    ParamCache::HeldGroup globalLfoDepthHeld;
    bool globalLfosSilent = false;
    // The smoothed view values' targets once the smoothing stood still on them.
    std::array<uint32_t, 6> viewTargetBits {};
    bool viewSmoothingSteady = false;
    // The mapping generation before the last pass over the refreshed entries.
    uint32_t refreshedTables = 0;
    bool refreshedTablesKnown = false;
    MonoMode monoMode;
    MonoMoves monoMoves;                                         // this chunk's; audio thread only
    juce::MidiBuffer blockMidi;                                  // reserved in prepareToPlay
    // Stands in for the output while the host sends blocks without channels: the stereo pair
    // the processor is built with, one chunk long, allocated with it. Audio thread only.
    static constexpr int unheardChannels = outputChannels;
    juce::AudioBuffer<float> unheardOutput { unheardChannels, maxChunk };
    StepSeqEngine::Transport seqTransport;
    HostPosition hostPosition;                                   // audio thread only
    int looperLogCounter = 0;
    // Shapes as last taken from the parameters: a host that moves "Osc Shape" or
    // an extra oscillator's shape or octave is heard without an editor.
    static constexpr int notApplied = -1000;
    // The shape the voices' tables hold: a new oscillator starts silent, and
    // setOscillatorShape keeps this current from either thread.
    Cell<int> appliedOscShape { BufferOscillator::silence };
    std::array<int, 5> appliedEoShape { notApplied, notApplied, notApplied, notApplied, notApplied };
    std::array<int, 5> appliedEoOctave { notApplied, notApplied, notApplied, notApplied, notApplied };
    handover::Relaxed<int> nonFiniteBlocks { 0 };                // blocks whose output had to be silenced

    //==========================================================================
    // State save and restore (ProcessorState.cpp).
    enum RestoreRequest : uint32_t
    {
        restoreResetEffects = 1u << 0,   // EffectsChain::reset, the limiter's gain and the DC blockers
        restoreResetLfos = 1u << 1,      // the eight global LFOs
        restoreLfoSync = 1u << 2,        // lfoBeatMult reaches the global and voice LFOs
        restoreResetMono = 1u << 3       // mono's sounding note and glide: the reset stops every voice
    };

    void stripInactiveMagnetState (juce::ValueTree& state) const;
    // Message thread: the next blocks are silent and reset the voices, effects, LFOs and mono on the
    // audio thread; every modulation mapping and position modulation goes, and a restored freeze
    // loop that no block has taken yet.
    void requestEngineReset() noexcept;
    void resetMagnetParams (int magnet);
    void copyMagnetParams (int fromMagnet, int toMagnet);
    void setOscillatorShape (BufferOscillator::Shape shape);

    // Audio thread, at the start of every block: carries out what a restore asked for.
    void applyRestoreRequests() noexcept;
    // Audio thread: the LFO's note sync, beats per cycle (0: free), on the global LFO and every voice's.
    void syncLfoToBeats (int lfo, float beats) noexcept;
    std::array<float, numGlobalLfos> syncedLfoBeats {};

    handover::RequestFlags restoreRequests;                      // restore raises, block loop takes
    std::array<Cell<float>, numGlobalLfos> lfoBeatMult {};       // restore writes, LFOs read
    // A restored state's freeze keys, decoded by the restore while processing is suspended;
    // then pendingFreeze is raised (release) and the block loop hands the record to the freeze
    // engine, which takes its loop from here page by page; the switch the restore sets itself,
    // at once. Only a restore rewrites it, and that restore's reset reaches the engine before
    // the engine looks at the record again.
    FreezeRecord pendingFreezeRecord;

private:
    void writeStateDebugHeader();
    void appendStateDebugSummary();
    void bindMagnetMacros();
    void bindMacroTargets();
    static const char* macroTargetId (int slot) noexcept;
    void moveMagnetsForMacro (MagMacroState& macro, float v, float b, float macroMacroAmount) noexcept;
    void prepareVoices (double sampleRate);
    void bindBlockLoop();
    void bindMagnetEngines (double sampleRate);
    void aimCpuMeterAt (const SynthVoice& voice) noexcept;
    void followProfiledVoice() noexcept;
    void processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;
    // How the host hears a host block: a block it does not hear runs as any other, unheard.
    enum class Hearing { heard, bypassed, silencedAfterRestore };
    // One piece of a host block, with the host's position at its first sample.
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, Hearing hearing,
                       const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    void applyBlockRequests (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    bool followFreeze (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    void renderVoiceBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n, bool muted) noexcept;
    void handDelaySettings() noexcept;
    void feedScope (const float* out, int n) noexcept;
    void copySwitches() noexcept;
    void copyStepValues() noexcept;
    void watchSwitches() noexcept;
    void followRackEffects() noexcept;
    void clockFollowerFrames (int numSamples) noexcept;
    void runGlobalLfos (int numSamples) noexcept;
    void runStepSequencers (const juce::MidiBuffer& midi, int numSamples,
                            const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    void runMono (juce::MidiBuffer& midi) noexcept;
    void runExtraOscillators() noexcept;
    void followShapeParameters() noexcept;
    void runMagnets (int numSamples, float fa, float fb) noexcept;
    // The looper's block (ProcessorLooper.cpp).
    void runLooper (MagnetEngine& engine, int numSamples, float speed) noexcept;
    void recordLooper (const float* positionX, const float* positionY, int numSamples) noexcept;
    void playLooper (float* positionX, float* positionY, int numSamples, float speed) noexcept;
    // A block of playback: the loop's stretch of the ring and the scrub, read once.
    struct LooperBlock
    {
        int recorded = 0, loopLength = 1;
        double length = 1.0;
        long long base = 0;            // the loop start counted from the frozen head, back by the recording
        float speed = 0.0f;
        ParamCacheEntry* scrubEntry = nullptr;
        bool scrubPerSample = false;
        float scrub = 0.0f;
        int ringIndex (long long k) const noexcept;
    };
    // No recording, no capture, no playback place: the block loop, or a restore while no block runs.
    void clearLooperRecording() noexcept;
    void playLooperSample (LooperBlock& block, float* positionX, float* positionY, int i) noexcept;
    void finishLooperBlock (const LooperBlock& block, const float* positionX, const float* positionY,
                            int numSamples) noexcept;
    void runWaveFollowers (int numSamples) noexcept;
    void runExternalSources (const juce::MidiBuffer& midi) noexcept;
    void publishViewValues() noexcept;
    void applyGainAndDcBlocker (juce::AudioBuffer<float>& buffer, bool silentBefore) noexcept;
    void guardNonFinite (juce::AudioBuffer<float>& buffer) noexcept;
    void applyBrickwallLimiter (juce::AudioBuffer<float>& buffer) noexcept;
    void followUnheardVoices (Hearing hearing) noexcept;
    void fadeForHost (juce::AudioBuffer<float>& buffer, Hearing hearing) noexcept;
    MagnetEngine* magnetEngineOf (int voice) const noexcept;
    std::atomic<float>* raw (const juce::String& id) { return apvts.getRawParameterValue (id); }

    // State save and restore helpers (ProcessorState.cpp).
    void saveLooper (juce::ValueTree& state);
    // The stretch of the looper's rings a save keeps, in ring places counted from the oldest sample.
    struct LooperSaveSpan
    {
        int recorded = 0;                     // samples recorded, the ring's capacity aside
        int loopStart = 0, loopEnd = 0;       // the loop points as places in the recording
        int trimStart = 0, trimEnd = 0;       // the loop with its margins
        bool whole = false;                   // the whole recording is kept, not the trimmed loop
        int oldest = 0;                       // ring place of the oldest sample
        int first = 0, count = 0;             // the samples kept, from the oldest one
        int writeHead = 0, frozenHead = 0;
        int ringIndex (int k) const noexcept;
    };
    LooperSaveSpan looperSaveSpan (const LooperExtent& before) const noexcept;
    std::vector<float> copyLooperRings (const LooperSaveSpan& span, const std::array<bool, numMagnets>& exists,
                                        int numSaved) const;
    int looperDroppedDuringCopy (const LooperSaveSpan& span, const LooperExtent& before) const noexcept;
    void writeLooperExtent (juce::ValueTree& state, const LooperSaveSpan& span, bool nothingDropped) const;
    void restoreLooperView (const juce::ValueTree& state);
    void restoreLooper (const juce::ValueTree& state);
    void saveVoiceSettings (juce::ValueTree& state) const;
    void restoreVoiceSettings (const juce::ValueTree& state);
    void saveGrabs (juce::ValueTree& state) const;
    void saveGrab (juce::ValueTree& state, const char* macroId, const GrabRelease::Slot& slot,
                   juce::RangedAudioParameter& parameter, bool setSince) const;
    void restoreGrabs (const juce::ValueTree& state);
    void restoreGrab (const juce::ValueTree& state, const char* macroId, int target, GrabRelease& table,
                      juce::RangedAudioParameter& parameter, float amount, bool movesFromOwnValue);
    void stopForRestore();
    void releaseMacrosNow();
    void restMagnetMacrosAtKnobs();
    float storedRaw (const juce::String& id) const;
    void restoreMagnetRecords();
    void restoreSequencersAndSources();
    void restorePositionSlots (const juce::ValueTree& state);
    void restoreMotionCaptures (const juce::ValueTree& state);
    void restoreExtraOscShapes();
    void restoreMappings (const juce::ValueTree& state);
    void restoreSpawnOrder (juce::ValueTree& state);
    void takeSpawnOrder (const juce::String& order, const juce::String& extra);
    void matchPresenceToRack();
    void matchRackToPresence();
    struct StoredValue
    {
        juce::RangedAudioParameter* parameter;
        juce::ValueTree child;
        juce::var value;
    };
    std::vector<StoredValue> collectStoredValues (const juce::ValueTree& state);
    void keepStoredValues (const std::vector<StoredValue>& stored);
    void writeParameterRaw (juce::RangedAudioParameter& parameter, float normalised);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelnProcessor)
};

// Any thread: the blocks whose output the guard silenced, over every instance in this process.
// The plug-in's module exports it by this name, as a host hears such a block only as silence:
// the host tools' checks count what it hides.
extern "C" int zelnSilencedBlocks() noexcept;
