#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include "engine/BufferOscillator.h"
#include "engine/EngineConstants.h"
#include "engine/HeldTail.h"
#include "engine/MagnetData.h"
#include "engine/MagnetEffects.h"
#include "engine/SignalChain.h"
#include "engine/WarpLUT.h"
#include "engine/magnet/MagnetPass.h"
#include "engine/magnet/MagnetProbe.h"
#include "engine/magnet/MagnetShaping.h"
#include "engine/magnet/MagnetTuning.h"
#include "processor/Handover.h"

class ModulationRouter;
namespace magnetMotion { struct Mover; }
class PreFilter;
class ParamCache;
class ParamCacheEntry;

// Voice stage 2: reshapes the oscillator's block with the eight magnets.
class MagnetEngine final : public SignalNode, private MagnetTuning
{
public:
    using Flag = handover::Relaxed<bool>;
    using FloatCell = handover::Relaxed<float>;

    static constexpr int numMagnets = 8;
    static constexpr int maxCycleLength = 4096;
    static constexpr int trackLength = 2048;           // per-magnet samples of the position tracks
    static constexpr int groupBufferLength = 2048;
    static constexpr int numGroupBuffers = 3;          // group 0, group 1, the rest
    static constexpr int profileTableSize = magnetShaping::profileTableSize;
    static constexpr int noiseCycleLength = 2048;
    static constexpr int numSections = 8;
    static constexpr int numGates = 8;
    static constexpr float defaultFrequency = 261.63f;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr float noTableKey = -999.0f;
    static constexpr int maxEchoTaps = 7;
    static constexpr int subReferenceSize = maxVoiceSubBlock;
    static constexpr int firstActionSource = 32;       // router rows 32..39, one per magnet

    // Gate flags and section timings, in the CPU meter's order.
    enum Gate { gateWarp, gateCenterY, gateZoomY, gateAutoZoom, gateStraighten, gateNoisePost, gateNoisePre, gateSplit };
    enum Section { sectionForces, sectionPreFilter, sectionTransformsX, sectionParams, sectionMagnetForces,
                   sectionDelay, sectionPostMagnet, sectionTransformsY };

    // Everything the processor hands every voice's engine at preparation. Null or neutral
    // links leave the matching feature off.
    struct Bindings
    {
        BufferOscillator* oscillator = nullptr;        // stage 1
        MagnetData* magnets = nullptr;                 // the processor's eight records
        MagPosModData* posMods = nullptr;              // the processor's eight slot records
        const MagnetSettles* settles = nullptr;        // the block loop's; the display engine's motion reads them
        ModulationRouter* router = nullptr;
        int* currentSampleOut = nullptr;               // the router's currentSample
        ParamCache* paramCache = nullptr;
        bool isDisplay = false;                        // voice 0's engine

        const Flag* hardWall = nullptr;                // "hardWallEnabled"
        const Flag* sameForm = nullptr;
        const Flag* autoZoom = nullptr;
        const Flag* delayFeedbackLoop = nullptr;
        const Flag* phaseDelayFull = nullptr;
        const Flag* zoomOutRepeat = nullptr;
        const Flag* octaveMode12 = nullptr;
        const Flag* octaveNegativeFM = nullptr;
        const Flag* normalize = nullptr;
        const std::atomic<bool>* profileSwitch = nullptr;   // the CPU meter's "Prof Magnet"

        const FloatCell* viewZoomX = nullptr;
        const FloatCell* viewZoomY = nullptr;
        FloatCell* autoZoomGainOut = nullptr;          // the processor's autoZoomFactor
        FloatCell* autoZoomOffsetOut = nullptr;        // the processor's autoZoomShift

        // The display engine's buffers; left null for the display engine itself.
        const float* displayCycle = nullptr;
        const float* positionXTrack = nullptr;         // numMagnets x trackLength
        const float* positionYTrack = nullptr;
        int displayCycleLength = 0;
    };

    // `writesMotion`: the engine may run updatePosition (the display engine) and holds the position
    // tracks it writes; the playing voices' engines only follow another engine's tracks.
    explicit MagnetEngine (bool writesMotion = true);
    ~MagnetEngine() override = default;

    // The preparing thread. Looks up every parameter entry; allocation-free.
    void bind (const Bindings& newBindings) noexcept;
    const Bindings& getBindings() const noexcept { return links; }

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double newSampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "Magnet Engine"; }
    void setFrequency (float hz) noexcept override { frequency = hz; }
    void noteOn (float velocity) noexcept override;

    // Audio thread, once per render pass before its first sounding voice, on that voice's engine: the
    // macro links forwarded, and what every engine of the pass shares worked out from the bound records.
    void beginPass (MagnetPass& shared) noexcept;

    // The view transform of one phase (centre, zoom in, warp, zoom out).
    static float warpPhaseInline (float phase, float center, float zoomIn, float power, float zoomOut,
                                  bool wrap) noexcept
    {
        return BufferOscillator::warpPhaseInline (phase, center, zoomIn, power, zoomOut, wrap);
    }

    // Displacement that one magnet adds to `base` at a cycle position: pull, profile, polarity ring,
    // phase blend, resolution and bend; no effect type.
    float computeMagnetDisp (int magnet, float phase, float base, float x, float radius, float level, float force,
                             float absolute, bool hardWall, bool sameForm, bool exactShape) const noexcept;

    // The eight magnets applied in turn to one sample, for layer sources and the sub oscillator.
    float applySampleForce (float sample, float phase, bool wrap) const noexcept;

    // The vertical centre: 0 moves to centerY (limited to +-0.999) while +-1 stay where they are.
    static float centreY (float sample, float centerY) noexcept;

    // Audio thread: turns this engine into a copy of the display engine for one
    // group frame: same links, view and auto-zoom settings, cleared cycle and range.
    void followDisplayEngine (const MagnetEngine& displayEngine) noexcept;

    // Audio thread: the records that process reads, for one display frame at a time.
    void setRecords (MagnetData* records) noexcept { links.magnets = magnets = records; }
    MagnetData* getRecords() const noexcept { return links.magnets; }

    // Buffers that the voice links into its oscillators and that the other voices follow.
    const float* getCycleBuffer() const noexcept { return cycle.data(); }
    const int32_t* getCycleLengthPointer() const noexcept { return &cycleLength; }
    int getCycleLength() const noexcept { return cycleLength; }
    const float* getMagnetCycle (int magnet) const noexcept { return magnetCycles[(size_t) magnet].data(); }
    const float* getGroupBuffer (int group) const noexcept { return groupBuffers[(size_t) group].data(); }
    const float* getPositionX() const noexcept { return tracks != nullptr ? tracks->x.data() : stillTracks().data(); }

    // Display engine, once per block before the voices render: moves every magnet
    // (travel or physics velocity, held-magnet glide, position modulation), writes the
    // reached positions into the records, fills the per-sample position tracks that
    // every sounding voice follows, and computes the Action sources.
    void updatePosition (int numSamples, bool actionOn) noexcept;

    // The looper replays recorded positions into the display engine's tracks.
    // Null on an engine without tracks.
    float* getPositionXMutable() noexcept { return tracks != nullptr ? tracks->x.data() : nullptr; }
    float* getPositionYMutable() noexcept { return tracks != nullptr ? tracks->y.data() : nullptr; }
    const float* getPositionY() const noexcept { return tracks != nullptr ? tracks->y.data() : stillTracks().data(); }
    bool hasGroups() const noexcept { return hasGroupedMagnets; }

    // The stereo pair's last captured cycles, and the mono part the sub oscillator shapes.
    const float* getCycleLeft() const noexcept { return cycleLeft.data(); }
    const float* getCycleRight() const noexcept { return cycleRight.data(); }
    const float* getSubReference() const noexcept { return subReference.data(); }
    int getSubReferenceLength() const noexcept { return subReferenceLength; }
    // Whether the last stereo call panned the block by cycle position ("Pan Osc").
    bool pannedByPosition() const noexcept { return positionPanned; }

    // What one position-modulation slot added to a magnet in the last block (the editor's tick reads it).
    float getPosModOffsetX (int magnet, int slot) const noexcept { return posModOffsetX[(size_t) (magnet * MagPosModData::numSlots + slot)]; }
    float getPosModOffsetY (int magnet, int slot) const noexcept { return posModOffsetY[(size_t) (magnet * MagPosModData::numSlots + slot)]; }
    float getActionLevel (int magnet) const noexcept { return actionLevel[(size_t) magnet]; }
    float getHarmonicGain (int magnet) const noexcept { return harmonicGain[(size_t) magnet]; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getFrequency() const noexcept { return frequency; }

    // Set by the voice before each call (audio thread).
    int32_t subBlockOffset = 0;     // the sub-block's start in the host block
    int32_t groupFilter = -1;       // -1 all, 0 or 1 one group, -2 only ungrouped magnets
    // The voice's role, set at note start.
    bool octaveLayer = false;       // an octave-layer voice
    bool anyLayer = false;          // an octave layer or a pan-pair voice
    bool baseVoice = false;         // no layer at all
    const MagnetPass* pass = nullptr;       // set by the voice for a render pass, null outside one
    const float* baseBlockLink = nullptr;   // the base voice's last sub-block (left), or null
    // Set by the block loop and the display voice (audio thread).
    bool paused = false;            // "magnetsPaused"
    bool displaySmoothing = false;
    PreFilter* postStage = nullptr;     // display frames only: runs over the block after the magnets
    // The block loop's Action settings for the display engine's Action sources.
    float actionReach = 0.0f;       // proximity distance; 0 = the two radii
    float actionGain = 1.0f;
    float actionSlew = 0.1f;        // largest change of a source per sample

    // Without a parameter cache the effect amounts come from here.
    std::array<float, numMagnets> fxFallback {};

    // Audio thread writes, CPU meter reads.
    std::array<Flag, numGates> gateFlags {};
    std::array<FloatCell, numSections> sectionMicros {};

private:
    // Per-magnet parameter properties, in the engine's order.
    enum Property { pForce, pSize, pPolarity, pShape, pResolution, pPhase, pFx, pUnfold, pBend, pDelay, pFeedback,
                    numProperties };
    // The properties held within their knob's range after modulation: gains of the pull, the bend and
    // the echoes, and the shape and resolution, whose maths the knob's range bounds. The effect amount
    // is held where the effect takes it (effectInput); size, position, phase and delay keep their reach.
    static constexpr uint32_t heldProperties = (1u << pForce) | (1u << pShape) | (1u << pResolution)
                                               | (1u << pUnfold) | (1u << pBend) | (1u << pFeedback);

    // The shaping values of one magnet that the force evaluation uses.
    using Shaping = magnetShaping::Shaping;

    // One magnet's values for the block, refreshed per sample for active entries.
    struct MagnetBlock
    {
        Shaping shaping;
        float x = 0.5f;
        float level = 0.0f;
        float force = 0.0f;
        float radius = 0.1f;
        float delay = 0.0f;
        float feedback = 0.0f;
        float fx = 0.0f;
        int32_t fxType = 0;
        int32_t group = -1;
        bool openDU = false;
        uint32_t activeMask = 0;    // bit per Property whose entry is read per sample
        int firstSlot = 0;          // per-voice position modulation slots
        int numSlots = 0;
    };

    struct VoiceSlot
    {
        int32_t source = -1;
        float dx = 0.0f;
        float dy = 0.0f;
    };

    // Globals of the block; the view ones are refreshed per sample while their entries are active.
    struct View
    {
        float phaseGlobal = 0.0f, centerX = 0.0f, zoomX = 0.0f, warpX = 0.0f, centerY = 0.0f, zoomY = 0.0f;
        bool centerXActive = false, zoomXActive = false, warpXActive = false, centerYActive = false,
             zoomYActive = false, phaseGlobalActive = false;
    };

    // One magnet at one sample, as the mirror and the echo taps see it.
    struct MagnetSample
    {
        int magnet = 0;
        float p = 0.0f;             // plain phase
        float x = 0.0f;             // position after the global phase shift
        float xc = 0.0f;            // centred and zoomed position
        float r = 0.0f;             // zoomed radius
        float level = 0.0f;
        float force = 0.0f;
        bool exactShape = false;
    };

    // Switches and view maps of the block that the mirror and the taps use.
    struct EchoBlock
    {
        bool hardWall = false;
        bool sameForm = false;
        bool phaseDelayFull = false;
        bool feedbackLoop = false;
        float absolute = 0.0f;
        WarpLUT::Row warpRow;
        WarpLUT::Row centerRow;
    };

    // The points that anchored magnets pin the waveform to, fixed for the block.
    struct AnchorPoint
    {
        float x = 0.0f;
        float value = 0.0f;
        int32_t group = -1;
    };

    struct AnchorGuard
    {
        float x = 0.0f;
        float radius = 0.0f;
    };

    // The waveform between anchors: free magnets' regions are left alone, elsewhere the
    // value runs straight from the anchor point behind a phase to the one ahead.
    struct AnchorSet
    {
        std::array<AnchorPoint, 2 * numMagnets> points {};
        int numPoints = 0;
        std::array<AnchorGuard, numMagnets> guards {};
        int numGuards = 0;

        void clear() noexcept { numPoints = numGuards = 0; }
        bool guarded (float q) const noexcept;
        // The interpolated value at q (`sample` when there is no point); the points behind and ahead.
        float interpolate (float sample, float q, int& behind, int& ahead) const noexcept;
    };

    struct VerticalBlock
    {
        bool centerOn = false;
        bool autoZoomOn = false;
        bool zoomOn = false;
        float zoomGain = 1.0f;      // 10^zoomY while its entry is still
    };

    // One sample on in the cycle. A negative frequency runs the phase backwards, so
    // it is wrapped on both sides; anything that is not a phase restarts the cycle.
    static void advancePhase (double& p, double inc) noexcept
    {
        p += inc;
        if (p >= 1.0 || p < 0.0)
            p -= std::floor (p);
        if (! (p >= 0.0 && p < 1.0))
            p = 0.0;
    }

    double phaseIncrement() const noexcept;
    // The phase of a block's first sample, from the oscillator's phase after the block.
    double blockStartPhase (int numSamples, double inc) const noexcept;

    // The magnet maths, as magnetShaping defines it, with this engine's profile tables.
    static float profile (float t, float shape) noexcept { return magnetShaping::profile (t, shape); }
    float profileAt (int magnet, float t, float shape, bool exact) const noexcept
    {
        return exact ? magnetShaping::profile (t, shape) : magnetShaping::tableProfile (shapeTables[(size_t) magnet].data(), t);
    }
    static float levelFor (float y, bool openDU) noexcept { return magnetShaping::levelFor (y, openDU); }
    static float magnetZoomFactor (float zoom) noexcept;
    void setViewConstants (float zoomX, float warpX) noexcept;

    static float reachOf (float q, float xc, float r, bool hardWall) noexcept
    {
        return magnetShaping::reachOf (q, xc, r, hardWall);
    }

    // One magnet's new value for `base`, or `base` itself outside the radius.
    float evaluateForce (int magnet, const Shaping& s, float q, float xc, float r, float level, float force,
                         float absolute, float base, bool hardWall, bool sameForm, bool exact,
                         float& tOut) const noexcept;
    // The same for a phase already known to lie within reach t (< 1).
    [[gnu::always_inline]] float shapedSample (int magnet, const Shaping& s, float q, float xc, float r, float t, float level, float force,
                        float absolute, float base, bool sameForm, bool exact) const noexcept
    {
        return magnetShaping::shapedSample (s, shapeTables[(size_t) magnet].data(), exact, q, xc, r, t, level, force,
                                            absolute, base, sameForm);
    }

    // True where shapedSample reduces to the profile table and the pull towards the level.
    static bool isPlain (const Shaping& s, float r, bool sameForm) noexcept
    {
        return magnetShaping::isPlain (s, r, sameForm);
    }

    // Block constants of the sample loop, shared by its two forms.
    struct LoopSettings
    {
        double startPhase = 0.0, inc = 0.0;
        int length = 1;
        bool viewActive = false, hardWall = false, sameForm = false;
        float absolute = 0.0f;
        float zoomFactor = 1.0f, magCenter = 0.0f;
        const float* xTrack = nullptr;
        const float* yTrack = nullptr;
        float noise = 0.0f, straighten = 0.0f;
        bool noiseBefore = false, noiseAfter = false, straightening = false, anchorMode = false, verticalOn = false,
             logZoom = false, zoomYOn = false;
        bool hasCache = false;
        float steadyPhaseOffset = 0.0f;
        const int* order = nullptr;         // the magnets that take part, in turn
        int numTaking = 0;
        // shapeByMagnet's finding of which magnets shape plainly (no exact shape, effect or isPlain
        // setting in the way) for sameForm == plainSameForm: a bit per magnet found so far, of the
        // set-up's values. Working the set-up out afresh clears plainKnown.
        mutable uint32_t plainKnown = 0, plainMagnets = 0;
        mutable bool plainSameForm = false;
    };

    // Per-sample rows of one call, for the form that runs magnet by magnet.
    static constexpr int scratchLength = subReferenceSize;
    struct Scratch
    {
        std::array<float, scratchLength> phase {}, viewPhase {}, input {}, displacement {}, position {}, level {},
                                         reach {}, moved {};
        std::array<int32_t, scratchLength> cycleIndex {};
        // Where captureCycle writes each sample, kept from the phase pass while start, step and length agree.
        std::array<int32_t, scratchLength> captureIndex {};
        double captureStart = 0.0, captureInc = 0.0;
        int captureCount = 0, captureLength = 0;
    };

    static int cycleIndex (float p, int length) noexcept
    {
        int j = (int) ((float) length * p);  // p < 1, so at most one length over after rounding
        return j >= length ? j - length : j;
    }
    static int groupRow (int group) noexcept { return group == 0 ? 0 : (group == 1 ? 1 : 2); }
    static float centredPosition (float x, float magCenter) noexcept;
    float slotSum (const MagnetBlock& b, int position, bool vertical) const noexcept;
    MagnetEffects::Input effectInput (float amount, float t, float radius, float sample, float phase) const noexcept;
    float applyEffect (int m, float amount, float t, float r, float sample, float p) noexcept;
    float takeInput (float sample, float p, const LoopSettings& loop) noexcept;
    float finishSample (float in, float displacement, float p, float q, int i, const LoopSettings& loop) noexcept;
    // The sample loop turned around: each magnet over the whole call, for blocks in which nothing moves per sample.
    void shapeByMagnet (float* buffer, int n, const LoopSettings& loop) noexcept;
    void fillPhases (int n, const LoopSettings& loop) noexcept;
    bool plainAtItsRadius (int m, const LoopSettings& loop) const noexcept;
    void recordMagnetRows (int m, int n, float r, bool countsHits, int inReach) noexcept;
    void takeBlockInput (const float* buffer, int n, const LoopSettings& loop) noexcept;
    void addDisplacement (float* buffer, int n) noexcept;
    // A sample's phase in the view; whether a phase falls outside the zoomed-out window.
    float viewPhase (float p) noexcept;
    bool outsideZoomWindow (float p) const noexcept;

    float readBlockValue (ParamCacheEntry* entry, float fallback, bool& isActive) noexcept;
    // readBlockValue held within the entry's knob range.
    float heldBlockValue (ParamCacheEntry* entry, float fallback, bool& isActive) noexcept;
    float globalPhaseOffset() noexcept;
    void refreshActiveMagnetEntries (int magnet) noexcept;
    // Masks: a bit per magnet; `idle` marks rows that no sounding magnet writes.
    void collectVoiceSlots (uint32_t existing) noexcept;
    // Visits the per-voice position slots of the existing magnets of `records` that no mouse holds, in
    // order, until a visit returns false.
    template <typename Visit>
    void everyVoiceSlot (const MagnetData* records, uint32_t existing, Visit&& visit) const noexcept;
    void rebuildProfileTables (uint32_t existing) noexcept;
    void clearInactiveMagnetCycles (uint32_t idle) noexcept;
    void clearDisplayMagnetCycles() noexcept;
    void linkOscillatorView() noexcept;
    // `start` is blockStartPhase (numSamples, inc), which the caller has at hand.
    void captureCycle (const float* buffer, int numSamples, double start, double inc) noexcept;
    void captureOrHold (const float* buffer, int numSamples, double start, double inc) noexcept;
    void guardOutput (float* buffer, int numSamples) noexcept;
    void runPostStage (float* buffer, int numSamples) noexcept;

    // Echoes and mirror.
    void prepareEchoRows() noexcept;
    float displacementAt (const MagnetSample& s, float u) const noexcept;
    float freshDisplacementAt (const MagnetSample& s, float u) const noexcept;
    void applyPhaseMirror (const MagnetSample& s, float& sample) noexcept;
    void applyEchoTaps (const MagnetSample& s, float& sample) noexcept;

    // Shaping around the magnets.
    float noiseBeforeMagnets (float sample, float phase, float amount) const noexcept;
    float noiseAfterMagnets (float sample, float amount) noexcept;
    void prepareAnchors (bool logNeighbours) noexcept;
    float applyAnchors (float sample, float q, int i) noexcept;
    void prepareVerticalTransforms (bool centerYOn, bool autoZoomOn, bool zoomYOn) noexcept;
    float applyVerticalTransforms (float sample, float p, int i) noexcept;
    float autoZoomed (float rest, float p) noexcept;
    void logBlockDiagnostics (const float* buffer, int numSamples, int numTaking) noexcept;
    void logViewMaps (float zoomXValue, float magnetZoom) noexcept;
    bool zoomLineDue() noexcept;
    void traceForce (int m, float q, float xc, float t, float base, float sample, float level, bool exact) noexcept;
    void traceEffect (int m, float before, float after, float level, float t) noexcept;
    void traceZoom (float out, const LoopSettings& loop) noexcept;
    // Runs the post stage too, timed on its own.
    void publishSectionTimes (float* buffer, int numSamples) noexcept;

    // Stereo pair, groups and the inline octave voices.
    struct OctaveMagnet
    {
        float x = 0.0f;
        float radius = 0.0f;
        float force = 0.0f;         // magnitude
        float level = 0.0f;
    };

    // One group's magnets as the inline octave voice of that group sees them.
    struct OctaveGroup
    {
        std::array<OctaveMagnet, numMagnets> magnets {};
        int count = 0;
        AnchorSet anchors;
        bool present = false;       // an unmuted magnet of this group exists
        bool anchored = false;      // ... and one of them is anchored
    };

    struct OctaveView
    {
        bool warp = false;
        bool centring = false;
        bool zooming = false;
        bool repeat = true;
        float centerX = 0.0f;
        float centerY = 0.0f;
        float zoomGain = 1.0f;
    };

    // A block's start phase and step, worked out at most once.
    struct BlockPhase
    {
        double inc = 0.0, start = 0.0;
        bool known = false;
    };
    static constexpr int maxStereoBlock = subReferenceSize;
    // The block before the octaves, and what the inline octaves add to it.
    struct StereoBlock
    {
        float dry[maxStereoBlock];
        float octaveAdd[maxStereoBlock];
        int octaveSamples = 0;      // samples of octaveAdd in use; 0 when no octave was synthesised
        const float* captured = nullptr;   // what the heads' cycle takes in, capturedSamples of it
        int capturedSamples = 0;
    };
    void knowPhase (BlockPhase& phase, int n) const noexcept;
    void spreadStereo (float* left, float* right, int n, BlockPhase& phase, float pan, float detune, bool heads,
                       const StereoBlock& block) noexcept;
    bool readsWithHeads (float detune) const noexcept;
    void keepCycle (const float* buffer, int count, BlockPhase& phase, int n) noexcept;
    void traceOctavePath() const noexcept;
    bool renderForStereo (float* left, int numSamples) noexcept;
    void applyNegativeKnobFM (float* left, int numSamples, double startPhase, double inc, float plusOne,
                              float plusTwo) noexcept;
    void releaseHeldCapture (const float* buffer, int numSamples) noexcept;
    bool magnetDrivesKnob (ParamCacheEntry* entry) const noexcept;
    void prepareOctaveGroup (OctaveGroup& group, int g) const noexcept;
    float octaveVoiceValue (const OctaveGroup& group, const OctaveView& octaveView, float phase) const noexcept;
    void synthesiseOctaves (float* left, int numSamples, double startPhase, double inc, float plusOne,
                            float plusTwo) noexcept;
    void splitGroups (float* left, float* right, int numSamples, float pan) noexcept;
    void panOscillator (float* left, float* right, int numSamples, double startPhase, double inc, float pan,
                        float detune, bool heads, const StereoBlock& block) noexcept;
    void captureStereoCycle (std::array<float, maxCycleLength>& target, const float* buffer, int numSamples,
                             double startPhase, double inc) const noexcept;
    void captureStereoCycles (const float* left, const float* right, int numSamples, double startPhase,
                              double inc) noexcept;
    int stereoCaptureLength() const noexcept;

    // Motion.
    struct PositionSlot
    {
        int32_t source = -1;
        int32_t slot = 0;
        float dx = 0.0f;
        float dy = 0.0f;
        bool perVoice = false;
    };

    bool sourceRunsPerVoice (int source) const noexcept;
    void glideHeldMagnet (int m, int numSamples) noexcept;
    // What every magnet's motion shares in one updatePosition call.
    struct MotionBlock
    {
        int n = 0, tracked = 0;
        bool actionOn = false;
        float stepScale = 0.0f, maxSpeed = 0.0f;
        bool warpX = false, warpY = false;          // the centre warp's axes that are on
        float warpCentreX = 0.5f, warpCentreY = 0.0f;
    };
    // One magnet's motion knobs: speed, left-right, up-down.
    struct MagnetKnobs
    {
        ParamCacheEntry* speedEntry = nullptr;
        ParamCacheEntry* leftRightEntry = nullptr;
        ParamCacheEntry* upDownEntry = nullptr;
        float speed = 0.0f, leftRight = 0.0f, upDown = 0.0f;
        bool speedActive = false, leftRightActive = false, upDownActive = false;
        bool speedMoves = false, leftRightMoves = false, upDownMoves = false;   // a mapping or macro moves it
    };
    // Where a moving magnet's block ends: its position, the modulation's share of it, each slot's offset.
    struct MotionEnd
    {
        float x = 0.0f, y = 0.0f, modX = 0.0f, modY = 0.0f;
        std::array<float, MagPosModData::numSlots> slotOffsetX {}, slotOffsetY {};
        bool moving = false;
    };
    MotionBlock readMotionBlock (int n, bool actionOn) noexcept;
    int collectPositionSlots (int m, PositionSlot* slots, bool& anyActive) const noexcept;
    bool anyPositionSlotActive (int m) const noexcept;
    MagnetKnobs readMagnetKnobs (int m) noexcept;
    static void pinKnobs (const MagnetKnobPin& pin, MagnetKnobs& knobs) noexcept;
    // Counts the block's reads of the knobs that are awake but held.
    static void countHeldKnobReads (const MagnetKnobs& knobs, int n) noexcept;
    bool restsOn (int m, const MotionBlock& block, const MagnetKnobs& knobs, const magnetMotion::Mover& mover,
                  const MagnetData& record, float x, float y) const noexcept;
    void moveMagnet (int m, const MotionBlock& block) noexcept;
    void runTravel (int m, const MotionBlock& block, const MagnetKnobs& knobs, magnetMotion::Mover& mover,
                    const PositionSlot* slots, int numSlots, MotionEnd& end) noexcept;
    void computeActionSources (int numSamples, bool actionOn) noexcept;

    Bindings links;
    // The switches process reads every call, a missing link read as off: one load each.
    struct SwitchLinks
    {
        const Flag* hardWall = nullptr;
        const Flag* sameForm = nullptr;
        const Flag* autoZoom = nullptr;
        const Flag* phaseDelayFull = nullptr;
        const Flag* delayFeedbackLoop = nullptr;
    };
    SwitchLinks switchLinks;
    void resolveSwitches() noexcept;
    MagnetData* magnets = nullptr;         // the linked records, or the private copy during a call
    BufferOscillator* oscillator = nullptr;
    ParamCache* paramCache = nullptr;
    ModulationRouter* router = nullptr;
    ModulationRouter* envRouter = nullptr;

    std::array<std::array<ParamCacheEntry*, numProperties>, numMagnets> magnetEntries {};
    std::array<ParamCacheEntry*, numMagnets> leftRightEntries {}, upDownEntries {}, speedEntries {};
    ParamCacheEntry* absoluteEntry = nullptr;
    ParamCacheEntry* magZoomEntry = nullptr;
    ParamCacheEntry* magCenterEntry = nullptr;
    ParamCacheEntry* zoomXEntry = nullptr;
    ParamCacheEntry* warpXEntry = nullptr;
    ParamCacheEntry* centerXEntry = nullptr;
    ParamCacheEntry* zoomYEntry = nullptr;
    ParamCacheEntry* centerYEntry = nullptr;
    ParamCacheEntry* phaseGlobalEntry = nullptr;
    ParamCacheEntry* straightenEntry = nullptr;
    ParamCacheEntry* noiseLayerEntry = nullptr;

    double sampleRate = defaultSampleRate;
    double autoZoomSampleRate = defaultSampleRate;
    float frequency = defaultFrequency;
    int32_t cycleLength = 1;

    std::array<float, maxCycleLength> cycle {};
    std::array<float, maxCycleLength> cycleCopy {};
    std::array<std::array<float, maxCycleLength>, numMagnets> magnetCycles {};
    // Leading samples of each cycle row known to be zero, so an idle magnet's row is cleared once.
    std::array<int32_t, numMagnets> zeroCycleSamples {};
    std::array<std::array<float, groupBufferLength>, numGroupBuffers> groupBuffers {};
    bool hasGroupedMagnets = false;
    std::array<MagnetData, numMagnets> filteredRecords;

    std::array<std::array<float, profileTableSize>, numMagnets> shapeTables {};
    std::array<float, numMagnets> shapeTableKey {};
    std::array<float, numMagnets> harmonicGain {};

    std::array<float, noiseCycleLength> noiseCycle {};
    uint32_t noiseState = 48271u;

    float zoomReciprocal = 1.0f;
    float warpPower = 1.0f;
    float zoomOut = 0.0f;
    uint64_t viewConstantsKey = 0;   // the bits of the zoom and warp they were worked out from
    bool viewConstantsKnown = false;
    std::array<float, 5> smoothedView {};
    float phaseOffset = 0.0f;
    int32_t phaseOffsetRamp = 0;
    uint8_t zoomOutRepeatByte = 1;          // the oscillator's wrap switch, mirrored each block

    float rangeMin = 0.0f, rangeMax = 0.0f;
    float autoZoomGain = 1.0f, autoZoomOffset = 0.0f;
    float smoothedGain = 1.0f, smoothedOffset = 0.0f;
    float autoZoomCoeff = 0.0f;
    double lastPhase = 0.0;
    float outputLimit = 1.0f;
    float yLimit = 1.0f;
    int32_t displayClearCounter = 0;

    EchoBlock echo;
    AnchorSet anchors;
    VerticalBlock vertical;
    MagnetProbe probe;

    // Entries of the stereo pair and the motion.
    ParamCacheEntry* pan12Entry = nullptr;
    ParamCacheEntry* pan12DetuneEntry = nullptr;
    ParamCacheEntry* panSplitEntry = nullptr;
    ParamCacheEntry* oct2UpEntry = nullptr;
    ParamCacheEntry* magSpEntry = nullptr;
    ParamCacheEntry* allSpeedEntry = nullptr;
    ParamCacheEntry* allSpeedDepthEntry = nullptr;

    // Stereo state, kept across sub-blocks; the phases restart at note on.
    double fmPhase = 0.0;
    double headPhase1 = -1.0, headPhase2 = -1.0;     // negative: not started
    int32_t cycleCopySamples = 0;                     // taken into cycleCopy since note on, up to a whole cycle
    // The block process leaves out of the cycle for the negative-knob FM, which takes it in as it
    // reads: asked for by processStereo around its call of process, held by process.
    struct HeldCapture
    {
        bool asked = false, held = false;
        double start = 0.0, inc = 0.0;
    };
    HeldCapture heldCapture;
    double octavePhase1 = 0.0, octavePhase2 = 0.0;
    std::array<float, maxCycleLength> cycleLeft {};
    std::array<float, maxCycleLength> cycleRight {};
    std::array<float, subReferenceSize> subReference {};
    int32_t subReferenceLength = 0;
    bool positionPanned = false;
    std::array<MagnetData, numMagnets> octaveRecords;    // the records without their grouped magnets
    std::array<OctaveGroup, 2> octaveGroups;

    // Motion state of the display engine: the per-sample positions every voice follows.
    using Track = std::array<float, (size_t) numMagnets * trackLength>;
    struct PositionTracks
    {
        Track x {}, y {};
    };
    // The tracks, owned: a copy of the engine (tests copy engines) copies them too.
    class OwnedTracks
    {
    public:
        explicit OwnedTracks (bool make) : tracks (make ? std::make_unique<PositionTracks>() : nullptr) {}
        OwnedTracks (const OwnedTracks& other) : tracks (copyOf (other)) {}
        OwnedTracks& operator= (const OwnedTracks& other)
        {
            tracks = copyOf (other);
            return *this;
        }
        PositionTracks* operator->() const noexcept { return tracks.get(); }
        bool operator== (std::nullptr_t) const noexcept { return tracks == nullptr; }

    private:
        static std::unique_ptr<PositionTracks> copyOf (const OwnedTracks& other)
        {
            return other.tracks != nullptr ? std::make_unique<PositionTracks> (*other.tracks) : nullptr;
        }
        std::unique_ptr<PositionTracks> tracks;
    };
    OwnedTracks tracks;
    // What an engine without tracks shows of them: every magnet at 0.
    static const Track& stillTracks() noexcept
    {
        static const Track none {};
        return none;
    }
    std::array<float, numMagnets> glideX {}, glideY {};
    std::array<float, numMagnets> glideTargetX {}, glideTargetY {};   // where a held magnet heads
    std::array<handover::Relaxed<float>, numMagnets * MagPosModData::numSlots> posModOffsetX {}, posModOffsetY {};
    std::array<float, numMagnets> actionLevel {};
    std::array<HeldTail, numMagnets> actionRowsHeld {};   // the Action rows past the block
    // computeActionSources: the router on which every Action row was last left held at 0 whole, or null.
    // Only the rows' own HeldTails move them from there; a bind forgets those.
    const ModulationRouter* actionRowsZeroOn = nullptr;

    // Per-block work state.
    std::array<MagnetBlock, numMagnets> blocks {};
    std::array<VoiceSlot, numMagnets * MagPosModData::numSlots> voiceSlots {};
    bool slotsCollected = false;           // the last collection gave some magnet a slot
    View view;
    Scratch scratch;

    // set-up cache
    // The block's switches that follow from the view, straighten and noise values (and the view constants).
    struct SetupSwitches
    {
        bool centerYOn = false, zoomYOn = false, viewActive = false, viewMoves = false, zoomingOut = false;
        bool straightening = false, noiseBefore = false, noiseAfter = false, phaseGlobalMoves = false;
        float steadyPhaseOffset = 0.0f;
    };
    SetupSwitches workOutSwitches (float straighten, float noise) const noexcept;
    // What the last call worked out from its block values, kept while every entry holds the value
    // it read then: the idle ones as the render pass's group at the same revision, the awake ones
    // each at the raw value read and still awake; no mapping edit, the same magnets taking part.
    struct KeptSetup
    {
        bool known = false;
        const ParamCache* cache = nullptr;
        uint32_t existing = 0, sounding = 0, anchored = 0, generation = 0;
        const MagnetPass* pass = nullptr;   // the pass whose group held every idle entry read, or null
        uint32_t revision = 0;              // and the group's revision then
        std::array<const ParamCacheEntry*, 11> globals {};   // as setupGlobals gives them
        uint32_t globalsAwake = 0;                            // a bit per global that was awake
        float absolute = 0.0f, magZoom = 0.0f, magCenter = 0.0f, straighten = 0.0f, noise = 0.0f;
        float zoomFactor = 1.0f;                              // magnetZoomFactor (magZoom)
        bool absoluteActive = false, magZoomActive = false, magCenterActive = false, straightenActive = false,
             noiseActive = false;
        bool anyMagnetActive = false, anchorMode = false;
        std::array<int, numMagnets> order {};
        int numTaking = 0;
        std::array<int, numMagnets> refreshOrder {};
        int numRefresh = 0;
        std::array<bool, numMagnets> copiesMayRun {};
        bool copiesMove = false, fxMoves = false, entriesMove = false;
        SetupSwitches switches;
        LoopSettings loop;
        bool steady = false;        // nothing of the set-up moves within a call
        // The entries that were awake, with the bits of their raw values then.
        std::array<const ParamCacheEntry*, MagnetPass::maxSetupEntries> awakeEntries {};
        std::array<uint32_t, MagnetPass::maxSetupEntries> awakeBits {};
        int numAwake = 0;
    };
    KeptSetup keptSetup;
    // The entries other than the magnets' own that the set-up reads: five block values, then the view's six.
    std::array<const ParamCacheEntry*, 11> setupGlobals() const noexcept;
    // The kept set-up's own conditions (masks, cache, mapping edits), without its entries.
    bool setupStands (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept;
    void keepSetup (uint32_t existing, uint32_t sounding, uint32_t anchored, bool viewHeld) noexcept;
    // Whether the pass's group held every entry the kept set-up read idle.
    bool idleSetupGrouped (const MagnetPass& shared) const noexcept;
    static_assert (numMagnets * numProperties + 11 == MagnetPass::maxSetupEntries);
    static int setupGlobalIndex (size_t global) noexcept { return numMagnets * numProperties + (int) global; }
    // Visits each existing magnet's property entries, then the globals, with their index in the
    // pass's set-up; stops at the first visit that returns false and returns whether none did.
    template <typename Visit>
    bool everySetupEntry (uint32_t existing, Visit&& visit) const noexcept;
    // beginPass's steps: whether the last noted group still holds every entry as noted, and the note.
    bool setupGroupStands (MagnetPass& shared) noexcept;
    void noteSetupGroup (MagnetPass& shared) noexcept;
    void shareStereoKnobs (MagnetPass& shared) noexcept;
    // The pass's shared reads, unless this engine reads for itself.
    const MagnetPass* sharedPass() const noexcept
    {
        return pass != nullptr && sharesReads && pass->cache == paramCache && paramCache != nullptr ? pass : nullptr;
    }
    // The magnets' macro links, as the records' reversed flags ask.
    void forwardMacros (const MagnetData* records) noexcept;
    // checkKeptSetup's look at the entries that were awake for the kept set-up.
    bool awakeSetupHeld() const noexcept;
    // The slots, the records and the router are the same for every engine of a render pass: where the
    // pass found none for these magnets of the same records, this engine finds none either.
    bool slotlessInPass (uint32_t existing) const noexcept
    {
        const auto* shared = sharedPass();
        return shared != nullptr && shared->slotless && shared->records == links.magnets
               && shared->posMods == links.posMods && (existing & ~shared->magnets) == 0;
    }
    float zoomGain = 1.0f;          // the vertical zoom's gain, for the zoom value whose bits are the key
    uint32_t zoomGainKey = 0;
    bool zoomGainKnown = false;
    // The cycle length and phase step, for the frequency whose bits are the key and the rate.
    uint32_t pitchKey = 0;
    double pitchRate = -1.0;
    int32_t pitchCycleLength = 1;
    double pitchIncrement = 0.0;

    // What one process call works out before its samples, handed from step to step.
    struct CallState
    {
        uint32_t existing = 0, sounding = 0, anchored = 0;
        bool quiet = false;             // the kept set-up stands: nothing it was worked out from moved
        bool viewHeld = true;           // every view entry read held its block value
        std::array<uint32_t, numMagnets> movingMask {};   // a bit per Property that a mapping or macro moves
        float magCenter = 0.0f, zoomFactor = 1.0f;
        bool magZoomActive = false, magCenterActive = false;
        bool hardWall = false, sameForm = false, verticalOn = false, zoomOutWindow = false;
        double startPhase = 0.0, inc = 0.0;
    };
    // The steps of process, in their order.
    void clearSectionTimes() noexcept;
    void beginCall (CallState& c, int n) noexcept;
    void checkKeptSetup (CallState& c) noexcept;
    void reuseMagnetValues (uint32_t existing) noexcept;
    void readMagnetValues (CallState& c) noexcept;
    void readMagnetEntries (int m, uint32_t& moving) noexcept;
    float readViewEntry (ParamCacheEntry* entry, bool& isActive, bool& viewHeld) noexcept;
    void readViewValues (CallState& c) noexcept;
    void chooseTakingMagnets (const CallState& c) noexcept;
    void readShapingValues (const CallState& c) noexcept;
    bool nothingShapes() const noexcept;
    void passThrough (float* buffer, int n, const CallState& c) noexcept;
    void prepareStages (CallState& c) noexcept;
    void setBlockLevels() noexcept;
    void noteMovingEntries (const CallState& c) noexcept;
    const LoopSettings& planLoop (CallState& c) noexcept;
    void shapeSteadyBlock (float* buffer, int n, const LoopSettings& loop) noexcept;
    void finishBlock (float* buffer, int n, const CallState& c) noexcept;

    // One sample of the per-sample form, as each magnet at it sees it.
    struct SamplePoint
    {
        int i = 0, position = 0, j = 0;         // index in the call, in the host block, in the cycle
        float p = 0.0f, q = 0.0f, in = 0.0f;    // phase, phase in the view, input
        float zoomFactor = 1.0f, magCenter = 0.0f;
        bool centring = false, zooming = false, tracked = false;
    };
    void shapeEachSample (float* buffer, int n, const LoopSettings& loop, const CallState& c) noexcept;
    bool shapeMagnetAt (int k, const SamplePoint& s, const LoopSettings& loop, float& out) noexcept;
    float shapeWithin (int m, const SamplePoint& s, float xc, float r, float t, float level, bool exact,
                       const LoopSettings& loop) noexcept;

    // loop cache
public:
    bool sharesReads = true;    // false reads everything afresh even in a render pass (tests compare both)

private:
    // The stereo stage's knobs: "panSplit", "oct2Up", "pan12", "pan12Detune", those the pass found
    // holding their block value taken from it.
    using StereoKnobs = std::array<float, MagnetPass::numKnobs>;
    enum StereoKnob : size_t { knobPanSplit, knobOct2Up, knobPan12, knobPan12Detune };
    std::array<ParamCacheEntry*, MagnetPass::numKnobs> stereoKnobEntries() const noexcept
    {
        return { panSplitEntry, oct2UpEntry, pan12Entry, pan12DetuneEntry };
    }
    StereoKnobs readStereoKnobs() noexcept;
    // What every magnet of one shapeByMagnet call shares.
    struct MagnetRun
    {
        const float* q = nullptr;          // each sample's phase in the view
        const float* in = nullptr;         // the input samples
        int firstTracked = 0, endTracked = 0;   // the samples that follow the display engine's tracks
        float g = 0.0f;                    // the global phase offset
        bool shifted = false, centring = false, zooming = false;
    };
    // One magnet that the plain form from the tracks cannot serve: its displacement, added to the sum.
    int shapeMagnetRows (int magnet, int n, const LoopSettings& loop, const MagnetRun& pass, float r,
                         bool plain) noexcept;
    void finishSamples (float* buffer, int n, const float* q, const LoopSettings& loop) noexcept;
    // The last block start worked out, with the oscillator phase, step and length it came from.
    struct StartPhase
    {
        uint64_t endBits = 0, incBits = 0;
        int numSamples = 0;     // never a length asked for, until the first
        double start = 0.0;
    };
    mutable StartPhase startPhaseKnown;
    uint64_t echoRowsKey = 0;       // the bits of the warp and centre the echo rows were worked out from
    bool echoRowsKnown = false;
    // A magnet's motion that came to rest: a state that a sample's step leaves as it is, with the
    // inputs of that step (bits of the knob values, scales and warp, then the switches).
    struct RestingMotion
    {
        using State = std::array<uint32_t, 12>;
        using Inputs = std::array<uint32_t, 8>;
        bool known = false;
        Inputs inputs {};
        State state {};
    };
    std::array<RestingMotion, numMagnets> restingMotion {};
};
