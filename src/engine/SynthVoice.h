#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include "engine/BufferOscNode.h"
#include "engine/EngineConstants.h"
#include "engine/EnvelopeNode.h"
#include "engine/FollowedParams.h"
#include "engine/Lfo.h"
#include "engine/MagnetData.h"
#include "engine/SignalChain.h"
#include "engine/VoiceLayer.h"
#include "engine/VoicePass.h"
#include "processor/Handover.h"

class DisplayBuffer;
class EnvCompute;
class EnvelopeNode;
class ExtraOscNode;
class FilterNode;
class MagnetEngine;
class ModulationRouter;
class ParamCache;
class ParamCacheEntry;
class PreFilter;
class SubOscNode;
class Synth;
class ZelnProcessor;
struct WaveFollowerState;

// One voice: plays one layer of one note through a fixed chain of twelve
// stages, in sub-blocks of at most maxSubBlock samples, and mixes it into the output.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    // Chain indices: the processor and the editor reach the stages by these numbers.
    enum Stage : int
    {
        envComputeStage = 0,
        oscillatorStage = 1,
        magnetEngineStage = 2,
        subOscStage = 3,
        firstExtraOscStage = 4,
        preFilterStage = 9,
        filterStage = 10,
        ampEnvelopeStage = 11,
        numStages = 12
    };

    // Profiled sections, in the CPU meter's order: the oscillator part (stages 1 to 8) and,
    // within it, the main oscillator, the magnet engine and the sub and extra oscillators;
    // then the pre-filter, the voice filter, both envelope stages and the output copy.
    enum ProfileSection : int
    {
        profileOscillator, profileOscillatorOnly, profileMagnetEngine, profileSubSource,
        profilePreFilter, profileFilter, profileEnvelope, profileOutputCopy, numProfileSections
    };

    static constexpr int numLfos = 8;
    static constexpr int numMagnets = 8;
    static constexpr int numExtraOscs = 5;
    static constexpr int maxSubBlock = maxVoiceSubBlock;
    static constexpr int numModBuffers = 16;
    static constexpr int modBufferSize = 2048;
    static constexpr int phaseBufferSize = BufferOscNode::phaseBufferSize;
    static constexpr int audioCapSize = 2048;
    static constexpr int audioCapRestart = 30;
    static constexpr int maxRecentVoices = 16;
    static constexpr float defaultHz = 440.0f;
    static constexpr float layerThreshold = 0.001f;
    static constexpr float stolenLevelFloor = 0.001f;
    static constexpr float perVoiceLfoThreshold = 0.5f;
    static constexpr float layerDetuneSemitones = 0.25f;
    static constexpr float octaveSemitones = 12.0f;
    static constexpr float glideTimeThreshold = 0.001f;
    static constexpr float glideHzThreshold = 0.01f;
    static constexpr float glideSamplesPerSecond = 88000.0f;
    static constexpr float glideMinSamples = 200.0f;
    // The glide's samples are counted at this rate: at any other it takes the same time.
    static constexpr double glideReferenceRate = 44100.0;
    // While a glide runs the voice renders in pieces this long, each at the pitch the glide has reached.
    static constexpr int glideSubBlock = 32;
    static constexpr float pairLayerGain = 0.5f;
    static constexpr float ringModGain = 3.0f;
    static constexpr float mainVolBoostDb = 6.0f;
    static constexpr float profileKeep = 0.9f;
    static constexpr float neutralSplitWeight = 0.5f;

    // The display voice's frames: single cycles at a fixed low pitch.
    static constexpr double displayHz = 65.41;
    static constexpr int minDisplayCycle = 2;
    static constexpr int maxDisplayCycle = 2048;
    static constexpr int numDisplayBuffers = 4;
    static constexpr int numGroupDisplays = 2;
    static constexpr int numMagnetGroups = 2;
    static constexpr int maxWaveFollowers = 4;

    // Per-voice envelope sources in the router's order (ENV1, ENV2, ENV3..ENV8) and the buffers behind them.
    static constexpr std::array<int, 8> envelopeSources { 0, 1, 14, 15, 16, 17, 18, 19 };
    static constexpr std::array<int, 8> envelopeSourceBuffers { 2, 3, 10, 11, 12, 13, 14, 15 };

    // Samples in one display frame at a sample rate: 674 at 44.1 kHz, 733 at 48 kHz.
    static int displayCycleLength (double sampleRate) noexcept;

    // Links the processor gives every voice at preparation (message thread, no block running).
    struct Context
    {
        ModulationRouter* router = nullptr;
        ZelnProcessor* processor = nullptr;
        ParamCache* paramCache = nullptr;
        const handover::Relaxed<float>* octaveShift = nullptr;   // in octaves
        const handover::Relaxed<float>* stereoPath = nullptr;
        const handover::Relaxed<bool>* octNegFM = nullptr;
        const std::atomic<float>* env1Adr = nullptr;
        const std::atomic<float>* env2Adr = nullptr;
        const handover::Relaxed<bool>* subFullQuality = nullptr;
        const handover::Relaxed<float>* displayVariation = nullptr;   // scales every pre-filter's curvature limit
        const handover::Relaxed<int>* vowelSet = nullptr;             // the block loop's copy of "vowelSet"
        const handover::Relaxed<bool>* vowelContrast = nullptr;
    };

    // What the display voice needs to render the editor's waveform frames.
    struct DisplayBindings
    {
        DisplayBuffer* buffers[numDisplayBuffers] {};
        const handover::Relaxed<bool>* groupDisplayOn = nullptr;
        juce::AudioProcessorValueTreeState* apvts = nullptr;
        double sampleRate = 44100.0;
        handover::Relaxed<bool>* frameRequest = nullptr;          // the waveform screen's frames
        handover::Relaxed<bool>* followerFrameRequest = nullptr;  // the block loop's frames for the wave followers
        const handover::Relaxed<bool>* fullDisplayMode = nullptr;
        WaveFollowerState* const* waveFollowers = nullptr;
        const handover::Relaxed<bool>* waveFollowerRunning = nullptr;  // maxWaveFollowers marks
        handover::Relaxed<float>* displayVariation = nullptr;
    };

    SynthVoice (int indexInSynth, Synth* ownerSynth,
                const handover::Relaxed<float>* detune, const handover::Relaxed<float>* spread);
    ~SynthVoice() override;

    //==========================================================================
    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float noteVelocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Preparing thread: prepares the chain with the host's rate and block size, creates and
    // prepares the pre-filters of the magnet groups; the display voice also those of its group frames.
    void prepareToPlay (double sampleRate, int blockSize, int numChannels);

    // Message thread, while no block runs: binds the voice and its stages to the processor.
    void setContext (const Context& c);
    void setDisplayBindings (const DisplayBindings& b) noexcept { display = b; }
    void setLfoPerVoice (int lfo, std::atomic<float>* flag) noexcept;

    // Any thread: refills the oscillator table and points the sub oscillator at it.
    void setOscillatorShape (BufferOscillator::Shape shape, const handover::Relaxed<bool>* subFullQuality) noexcept;

    // Audio thread: the amplitude curve's first sample of the last sub-block.
    float currentLevel() const noexcept { return modBuffers[0][0]; }
    bool isAmpEnvelopeActive() const noexcept { return ampEnvelope->isActive(); }
    // Whether the note still holds: its key is down or a pedal holds it, and no stop came since.
    bool holdsNote() const noexcept
    {
        return isVoiceActive() && ! noteReleased && (isKeyDown() || isSustainPedalDown() || isSostenutoPedalDown());
    }
    // Whether the voice sounds the mono line's note: a mono note that no stop has reached.
    bool soundsMonoLine() const noexcept { return onMonoLine && isVoiceActive() && ! noteReleased; }
    int getIndex() const noexcept { return voiceIndex; }
    bool isDisplayVoice() const noexcept { return displayVoice; }
    const VoiceLayer& getLayer() const noexcept { return layer; }
    PreFilter* getPreFilter() const noexcept { return preFilterNode; }
    MagnetEngine* getDisplayEngine (int group) const noexcept { return displayEngines[(size_t) group].get(); }
    PreFilter* getDisplayPreFilter (int group) const noexcept { return displayPreFilters[(size_t) group].get(); }
    PreFilter* getGroupPreFilter (int group) const noexcept { return groupPreFilters[(size_t) group].get(); }

    // The voice's pitch in Hz for its current note: with the layer term while rendering.
    float computeHz (bool withLayerTerm) noexcept;

    //==========================================================================
    SignalChain chain;
    EnvCompute* envCompute = nullptr;
    BufferOscNode* oscNode = nullptr;
    MagnetEngine* magnetEngine = nullptr;
    SubOscNode* subOsc = nullptr;
    std::array<ExtraOscNode*, numExtraOscs> extraOsc {};
    FilterNode* filter = nullptr;
    EnvelopeNode* ampEnvelope = nullptr;

    // Audio thread (startNote, render, the block loop's mono handling).
    float velocity = 0.0f;
    float noteHz = defaultHz;
    bool prepared = false;
    int samplesSinceStart = 99999;

    // Filled by the envelope computer: 0 amplitude curve, 1 filter curve, 2 and 3 ENV1 and ENV2,
    // 10..15 ENV3..ENV8; the rest are its own.
    std::array<std::array<float, modBufferSize>, numModBuffers> modBuffers {};
    std::array<float*, numModBuffers> modBufferPointers {};

    ModulationRouter* router = nullptr;
    ZelnProcessor* processor = nullptr;

    std::array<Lfo, numLfos> voiceLfos;
    std::array<std::atomic<float>*, numLfos> lfoPerVoice {};

    const int voiceIndex;
    int noteVoiceIndex = 0;
    int noteVoiceCount = 1;
    VoiceLayer layer;
    // The main oscillator's phase per sample of the host block.
    std::array<float, phaseBufferSize> phaseBuffer {};

    Synth* const owner;
    const handover::Relaxed<float>* const unisonDetune;
    const handover::Relaxed<float>* const unisonSpread;
    ParamCache* paramCache = nullptr;
    const handover::Relaxed<float>* octaveShiftValue = nullptr;
    const handover::Relaxed<float>* stereoPathValue = nullptr;
    const handover::Relaxed<bool>* octNegFM = nullptr;
    const bool displayVoice;   // voice 0 renders the editor's frames and never plays a note

    DisplayBindings display;

    // The pitch glide: set when the note starts and by the mono line's moves; audio thread.
    float targetHz = defaultHz;
    // In double: a slow glide's step of a few samples is far below a float's rounding near its pitch.
    double currentHz = defaultHz;
    float glideTime = 0.0f;
    bool glideOn = false;
    bool onMonoLine = false;   // the note belongs to the mono line, which moves its pitch

    // Audio thread: the pitch the voice sounds without its own offsets (pitch, unison, layer),
    // which the voices that join or follow it start their glide from.
    float soundingNoteHz() const noexcept { return targetHz > 0.0f ? (float) currentHz * (noteHz / targetHz) : noteHz; }

    // Whether the voices of a render pass share the block values they read alike; when off each
    // voice reads for itself, and the display voice makes every block read, as tests compare.
    bool sharesReads = true;

    // Audio thread, for Synth: what every voice of a render pass takes alike from the processor's
    // values, read through this voice's links (every voice has the same).
    void readPassValues (VoicePass& pass) const noexcept;

    // The CPU meter's "Prof Voice" switch, bound at preparation; the meter reads the averages.
    const std::atomic<bool>* profiling = nullptr;
    std::array<handover::Relaxed<float>, numProfileSections> profileMicros {};

private:
    struct LayerEntries
    {
        ParamCacheEntry* pitch = nullptr;
        ParamCacheEntry* pan12Detune = nullptr;
        ParamCacheEntry* splitDetune = nullptr;
        ParamCacheEntry* oct2Detune = nullptr;
        ParamCacheEntry* panSplit = nullptr;
        ParamCacheEntry* oct2Up = nullptr;
        ParamCacheEntry* subMix = nullptr;
        ParamCacheEntry* pan12 = nullptr;
    };

    struct PanGains
    {
        float left = 1.0f;
        float right = 1.0f;
    };

    // The bits of the inputs a target pitch was worked out from.
    struct PitchInputs
    {
        uint32_t pitch = 0, octaveShift = 0, unisonDetune = 0, noteHz = 0;
        bool operator== (const PitchInputs&) const noexcept = default;
    };

    void buildChain();
    void linkSubOscillator (const handover::Relaxed<bool>* subFullQuality) noexcept;
    void finishNote() noexcept;
    void addToRecentVoices() noexcept;
    void removeFromRecentVoices() noexcept;
    void setChainFrequency (float hz) noexcept;
    bool glides() const noexcept;
    void applyGlide (int numSamples) noexcept;
    void retarget (const PitchInputs& now) noexcept;
    bool negativeOctaveMode() noexcept;
    float layerGain() noexcept;
    PanGains panGains() const noexcept;
    uint32_t readPerVoiceLfos() const noexcept;
    void shareBlockReads() noexcept;
    float mainGainAndAdders (uint32_t& adding) const noexcept;
    float unisonPosition() const noexcept;
    void captureForDisplay (const float* left, int numSamples) noexcept;
    void tellMagnetEngineItsRole() noexcept;
    void preFilterWithGroups (float* left, float* right, int m) noexcept;
    template <bool timed>
    void renderSubBlock (juce::AudioBuffer<float>& output, int position, int place, int numSamples,
                         bool negativeOctave) noexcept;
    void startSubBlock (int position, int place, int m) noexcept;
    void mixExtraOscillators (float* left, float* right, int m) noexcept;
    void followBaseBlock (float* left, float* right, int place, int m, bool negativeOctave) noexcept;
    void addToOutput (juce::AudioBuffer<float>& output, float* left, float* right, int position, int m) noexcept;
    void followPitchInputs() noexcept;
    void pointRouterAtEnvelopes (bool attach) noexcept;
    static float entryValue (ParamCacheEntry* entry) noexcept;
    // The block value of a gain, within its knob's range.
    static float heldValue (ParamCacheEntry* entry) noexcept;

    // The display voice's render.
    struct DisplayEntries
    {
        ParamCacheEntry* centerY = nullptr;
        ParamCacheEntry* phaseGlobal = nullptr;
        // Per magnet: size, force, polarity, shape, resolution.
        std::array<std::array<ParamCacheEntry*, 5>, numMagnets> magnet {};
    };

    void renderDisplay() noexcept;
    void pointEnvelopeSourcesAtNewestVoice() noexcept;
    void renderSimpleFrame (int n) noexcept;
    void renderFullFrame (int n, bool drawn, bool followed) noexcept;
    void renderForceView (int n) noexcept;
    void refreshMagnetRecords() noexcept;
    void holdSources (int n) noexcept;
    float takePreFilterValues() noexcept;
    void keepPreFilterEntriesAwake() noexcept;
    void syncDisplayEngine (int group) noexcept;
    void renderGroupFrame (MagnetEngine& engine, DisplayBuffer& target, int32_t& skipCounter, float skip, int n) noexcept;
    void renderMainFrame (float skip, int n, bool followed) noexcept;
    void followWaves (int n) noexcept;
    static void applyCycleSkip (float* cycle, int n, float skip, int32_t& counter) noexcept;

    LayerEntries entries;

    // Block values every voice of a render pass reads alike while nothing modulates them: kept
    // while their group holds at the revision they were read at.
    enum SharedRead : size_t { sharedPan12, sharedEnvDepth, sharedSubMix, sharedSubBlend, sharedSubSource, numSharedReads };
    FollowedParams<numSharedReads> sharedReads;
    GroupReads sharedGroupReads;
    bool sharedReadsBound = false;          // every entry found, and a synth to share them through
    VoicePass* pass = nullptr;              // the render pass this block's render runs in, or null
    uint32_t perVoiceLfos = 0;              // the LFOs switched to run per voice, one bit each
    bool keepsBaseBlock = true;             // whether a layer or a later pass may read this base voice's block

    bool noteReleased = false;   // stopped since the note started: in its release, or done

    // The note's pan, unless it follows the unison spread, set at the note's start.
    PanGains notePan;
    bool panFollowsSpread = false;
    bool baseLayer = true;   // layer.isBase(), taken when the note starts: blocks read this one flag

    bool profilingNow = false;
    float chainHz = std::numeric_limits<float>::quiet_NaN();          // the pitch the stages last took
    float ratioSemitones = std::numeric_limits<float>::quiet_NaN();   // computeHz's last pitch offset
    float pitchRatio = 1.0f;                                           // and its frequency ratio
    // The bits of the target pitch's inputs when it was last worked out in a render, known while
    // a base voice's target has been worked out (a layer's takes its layer values, read afresh).
    PitchInputs heldPitch;
    bool pitchHeld = false;
    PreFilter* preFilterNode = nullptr;

    // Display voice only; the group engines and pre-filters are made in prepareToPlay.
    std::array<std::unique_ptr<MagnetEngine>, numGroupDisplays> displayEngines;
    std::array<std::unique_ptr<PreFilter>, numGroupDisplays> displayPreFilters;
    // Every voice's pre-filters of the two magnet-group signals, made in prepareToPlay.
    std::array<std::unique_ptr<PreFilter>, numMagnetGroups> groupPreFilters;
    std::array<int32_t, 1 + numGroupDisplays> skipCounters {};      // main, first group, second group
    std::array<float, maxDisplayCycle> displayCycle {};
    std::array<std::array<MagnetData, numMagnets>, 1 + numGroupDisplays> groupRecords;
    DisplayEntries displayEntries;
    int32_t displayCalls = 0;
    int32_t fullDisplayCalls = 0;
};
