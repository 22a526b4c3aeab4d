#include "engine/SynthVoice.h"
#include "engine/BufferOscNode.h"
#include "engine/EnvCompute.h"
#include "engine/EnvelopeNode.h"
#include "engine/ExtraOscNode.h"
#include "engine/FilterNode.h"
#include "engine/MagnetEngine.h"
#include "engine/PreFilter.h"
#include "engine/SubOscNode.h"
#include "engine/Synth.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

static_assert (SynthVoice::envelopeSources.size() == ModulationRouter::numVoiceSources);
// A glide's pieces tile the sub-blocks, and the sub-blocks the base block: none crosses a place
// the base block starts again.
static_assert (SynthVoice::maxSubBlock % SynthVoice::glideSubBlock == 0);
static_assert (Synth::baseBlockSize % SynthVoice::maxSubBlock == 0);

namespace
{
// Written as a comparison rather than std::isfinite so that loops over it vectorise.
float finiteOrSilent (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; }

// Weight of the pan split at a phase: 0.5 at 0, 1 at a quarter, 0 at three quarters, 0.5 at 1.
float splitWeight (float q) noexcept
{
    static constexpr float quarter = 0.25f;
    static constexpr float threeQuarters = 0.75f;
    if (q < quarter)
        return 0.5f + 2.0f * q;
    if (q < threeQuarters)
        return 1.0f - 2.0f * (q - quarter);
    return 2.0f * (q - threeQuarters);
}

// The voice's sides into the output's: the output never overlaps the voice's own buffers.
void addPanned (float* __restrict out0, float* __restrict out1, const float* __restrict left,
                const float* __restrict right, float panLeft, float panRight, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        out0[i] += panLeft * left[i];
        out1[i] += panRight * right[i];
    }
}

// addPanned of the sides scaled by the layer gain, in one pass: each sample rounds as it does
// when scaled in place first.
void addScaledPanned (float* __restrict out0, float* __restrict out1, const float* __restrict left,
                      const float* __restrict right, float gain, float panLeft, float panRight, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        out0[i] += panLeft * finiteOrSilent (gain * left[i]);
        out1[i] += panRight * finiteOrSilent (gain * right[i]);
    }
}

using Clock = std::chrono::steady_clock;

float microsSince (Clock::time_point start, Clock::time_point end) noexcept
{
    return std::chrono::duration<float, std::micro> (end - start).count();
}

// Whether a voice after this one in the render order sounds this block; it then rewrites the
// shared envelope rows, per sample and past the block, after this voice.
bool laterVoiceSounds (const ZelnProcessor* processor, int voiceIndex) noexcept
{
    if (processor == nullptr)
        return false;
    for (int i = voiceIndex + 1; i < processor->numVoices; ++i)
        if (const auto* voice = processor->voices[(size_t) i]; voice != nullptr && voice->getCurrentlyPlayingSound() != nullptr)
            return true;
    return false;
}

} // namespace

SynthVoice::SynthVoice (int indexInSynth, Synth* ownerSynth,
                        const handover::Relaxed<float>* detune, const handover::Relaxed<float>* spread)
    : voiceIndex (indexInSynth),
      owner (ownerSynth),
      unisonDetune (detune),
      unisonSpread (spread),
      displayVoice (indexInSynth == 0)
{
    for (int i = 0; i < numModBuffers; ++i)
        modBufferPointers[(size_t) i] = modBuffers[(size_t) i].data();
    buildChain();
}

SynthVoice::~SynthVoice() = default;

int SynthVoice::displayCycleLength (double sampleRate) noexcept
{
    const double samples = sampleRate / displayHz;
    if (! (samples >= (double) minDisplayCycle))
        return minDisplayCycle;
    return samples >= (double) maxDisplayCycle ? maxDisplayCycle : (int) samples;
}

void SynthVoice::buildChain()
{
    auto env = std::make_unique<EnvCompute>();
    envCompute = env.get();
    chain.addNode (std::move (env));

    auto osc = std::make_unique<BufferOscNode>();
    oscNode = osc.get();
    oscNode->phaseOut = phaseBuffer.data();
    chain.addNode (std::move (osc));

    auto engine = std::make_unique<MagnetEngine> (displayVoice);
    magnetEngine = engine.get();
    // The engine's recorded cycle is what the "custom buffer" shape plays.
    oscNode->oscillator.customBuffer = magnetEngine->getCycleBuffer();
    oscNode->oscillator.customBufferSize = magnetEngine->getCycleLengthPointer();
    chain.addNode (std::move (engine));

    auto sub = std::make_unique<SubOscNode>();
    subOsc = sub.get();
    chain.addNode (std::move (sub));

    for (int i = 0; i < numExtraOscs; ++i)
    {
        auto extra = std::make_unique<ExtraOscNode>();
        extra->customTable = magnetEngine->getCycleBuffer();
        extra->customLength = magnetEngine->getCycleLengthPointer();
        extraOsc[(size_t) i] = extra.get();
        chain.addNode (std::move (extra));
    }

    auto pre = std::make_unique<PreFilter>();
    preFilterNode = pre.get();
    chain.addNode (std::move (pre));

    auto voiceFilter = std::make_unique<FilterNode>();
    filter = voiceFilter.get();
    chain.addNode (std::move (voiceFilter));

    auto amp = std::make_unique<EnvelopeNode>();
    ampEnvelope = amp.get();
    ampEnvelope->ampCurve = modBuffers[0].data();
    ampEnvelope->env1Link = &envCompute->env1;
    chain.addNode (std::move (amp));

    jassert (chain.getNumNodes() == numStages);
}

//==============================================================================
bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return sound != nullptr && ! displayVoice && dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::prepareToPlay (double sampleRate, int blockSize, int numChannels)
{
    juce::ignoreUnused (numChannels);
    chain.prepare (sampleRate, blockSize);

    // Made here rather than when a voice first meets grouped magnets: the audio thread never allocates.
    for (auto& pre : groupPreFilters)
    {
        if (pre == nullptr)
            pre = std::make_unique<PreFilter>();
        pre->prepare (sampleRate, blockSize);
    }

    if (displayVoice)
    {
        const int n = displayCycleLength (sampleRate);
        for (int g = 0; g < numGroupDisplays; ++g)
        {
            auto& engine = displayEngines[(size_t) g];
            if (engine == nullptr)
                engine = std::make_unique<MagnetEngine> (false);
            engine->prepare (sampleRate, n);

            auto& pre = displayPreFilters[(size_t) g];
            if (pre == nullptr)
                pre = std::make_unique<PreFilter>();
            pre->prepare (sampleRate, n);
        }
    }
    prepared = true;
}

void SynthVoice::setContext (const Context& c)
{
    router = c.router;
    processor = c.processor;
    paramCache = c.paramCache;
    octaveShiftValue = c.octaveShift;
    stereoPathValue = c.stereoPath;
    octNegFM = c.octNegFM;

    envCompute->setParamCache (paramCache);
    // The display voice's envelopes never publish into the router's rows.
    envCompute->router = displayVoice ? nullptr : router;
    envCompute->setVoiceBuffers (modBufferPointers.data());
    envCompute->env1Adr = c.env1Adr;
    envCompute->env2Adr = c.env2Adr;

    ampEnvelope->setParamCache (paramCache);
    ampEnvelope->ampCurve = modBuffers[0].data();
    ampEnvelope->env1Link = &envCompute->env1;

    oscNode->sampleIndexOut = router != nullptr ? &router->currentSample : nullptr;
    oscNode->phaseOut = phaseBuffer.data();

    subOsc->setParamCache (paramCache);
    subOsc->phaseSource = &oscNode->oscillator.phase;
    // The table is linked before any shape is chosen: a new oscillator is already silent.
    linkSubOscillator (c.subFullQuality);

    preFilterNode->bind (paramCache, router, c.displayVariation);
    filter->bind ({ paramCache, router, modBuffers[1].data(), c.vowelSet, c.vowelContrast });

    auto entry = [this] (const char* id) { return paramCache != nullptr ? paramCache->getEntry (id) : nullptr; };
    entries = { entry ("pitch"), entry ("pan12Detune"), entry ("splitDetune"), entry ("oct2Detune"),
                entry ("panSplit"), entry ("oct2Up"), entry ("subMix"), entry ("pan12") };

    sharedReads.bind (paramCache, { "pan12", "envDepth", "subMix", "sub2Mix", "subSource" }, numSharedReads,
                      { sharedPan12, sharedEnvDepth, sharedSubMix, sharedSubBlend, sharedSubSource });
    sharedReadsBound = owner != nullptr && paramCache != nullptr;
    for (size_t i = 0; i < numSharedReads; ++i)
        sharedReadsBound = sharedReadsBound && sharedReads.has (i);
    sharedGroupReads.forget();

    displayEntries = {};
    if (displayVoice && paramCache != nullptr)
    {
        displayEntries.centerY = entry ("centerY");
        displayEntries.phaseGlobal = entry ("phaseGlobal");
        static constexpr const char* magnetIds[] = { "magSize", "magForce", "magPolarity", "magShape", "magResolution" };
        for (int m = 0; m < numMagnets; ++m)
            for (size_t k = 0; k < std::size (magnetIds); ++k)
                displayEntries.magnet[(size_t) m][k] = paramCache->getEntry (juce::String (magnetIds[k]) + juce::String (m));
    }
}

void SynthVoice::setLfoPerVoice (int lfo, std::atomic<float>* flag) noexcept
{
    if (lfo >= 0 && lfo < numLfos)
        lfoPerVoice[(size_t) lfo] = flag;
}

void SynthVoice::setOscillatorShape (BufferOscillator::Shape shape,
                                     const handover::Relaxed<bool>* subFullQuality) noexcept
{
    oscNode->oscillator.fillShape (shape);
    linkSubOscillator (subFullQuality);
}

void SynthVoice::linkSubOscillator (const handover::Relaxed<bool>* subFullQuality) noexcept
{
    subOsc->table = oscNode->oscillator.table.data();
    subOsc->tableSize = BufferOscillator::tableSize;
    subOsc->fullQuality = subFullQuality;
    subOsc->magnetEngine = magnetEngine;
}

float SynthVoice::entryValue (ParamCacheEntry* entry) noexcept
{
    return entry != nullptr ? entry->readImmediate() : 0.0f;
}

float SynthVoice::heldValue (ParamCacheEntry* entry) noexcept
{
    return entry != nullptr ? entry->heldBlockValue() : 0.0f;
}

//==============================================================================
float SynthVoice::unisonPosition() const noexcept
{
    // -1 for the note's first voice up to +1 for its last.
    return (2.0f * (float) noteVoiceIndex) / (float) (noteVoiceCount - 1) - 1.0f;
}

float SynthVoice::computeHz (bool withLayerTerm) noexcept
{
    float semitones = paramCache != nullptr ? entryValue (entries.pitch) : 0.0f;
    if (octaveShiftValue != nullptr)
        semitones += octaveSemitones * octaveShiftValue->load();

    if (noteVoiceCount >= 2 && unisonDetune != nullptr)
        semitones += 2.0f * unisonDetune->load() * unisonPosition();

    if (withLayerTerm && paramCache != nullptr && magnetEngine != nullptr)
    {
        if (layer.panSide != 0)
            semitones -= layerDetuneSemitones * entryValue (entries.pan12Detune) * (float) layer.panSide;

        float octaves = 0.0f;
        if (layer.octave1 != 0)
        {
            octaves = octaveSemitones;
            if (layer.octave1 != VoiceLayer::centre)
                semitones -= layerDetuneSemitones * entryValue (entries.splitDetune) * (float) layer.octave1;
        }
        if (layer.octave2 != 0)
        {
            octaves = 2.0f * octaveSemitones;
            if (layer.octave2 != VoiceLayer::centre)
                semitones -= layerDetuneSemitones * entryValue (entries.oct2Detune) * (float) layer.octave2;
        }
        if (layer.subLayer != 0)
            octaves = -octaveSemitones;
        semitones += octaves;
    }

    // The pitch holds still between most blocks: the power is taken again only when it moved.
    if (! (semitones == ratioSemitones))
    {
        ratioSemitones = semitones;
        pitchRatio = std::exp2 (semitones / octaveSemitones);
    }
    const float hz = noteHz * pitchRatio;
    return std::isfinite (hz) ? hz : defaultHz;
}

//==============================================================================
void SynthVoice::addToRecentVoices() noexcept
{
    if (processor == nullptr)
        return;
    removeFromRecentVoices();
    auto& list = processor->recentVoices;
    int& count = processor->recentVoiceCount;
    if (count < maxRecentVoices)
        list[(size_t) count++] = this;
}

void SynthVoice::removeFromRecentVoices() noexcept
{
    if (processor == nullptr)
        return;
    auto& list = processor->recentVoices;
    int& count = processor->recentVoiceCount;
    for (int i = 0; i < count; ++i)
    {
        if (list[(size_t) i] != this)
            continue;
        std::move (list.begin() + i + 1, list.begin() + count, list.begin() + i);
        list[(size_t) --count] = nullptr;
        return;
    }
}

void SynthVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int pitchWheel)
{
    juce::ignoreUnused (pitchWheel);
    if (displayVoice)
        return;

    if (owner != nullptr)
        owner->markSounding (voiceIndex);
    addToRecentVoices();

    if (owner != nullptr)
    {
        noteVoiceIndex = owner->noteVoiceIndex;
        noteVoiceCount = owner->noteVoiceCount;
        layer = owner->pendingLayer;
    }
    baseLayer = layer.isBase();
    tellMagnetEngineItsRole();
    // Only the unison spread moves a note's pan while it plays.
    panFollowsSpread = baseLayer && noteVoiceCount >= 2 && unisonSpread != nullptr;
    notePan = panGains();

    velocity = noteVelocity;
    noteReleased = false;
    // A layer voice joining a note sounds the pitch that note glides to; a mono note may glide
    // from the pitch the line sounded last.
    const Synth::NoteStart start = owner != nullptr ? owner->pendingStart : Synth::NoteStart {};
    noteHz = start.noteHz > 0.0f ? start.noteHz : (float) juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
    glideOn = start.glideOn;
    glideTime = start.glideTime;
    onMonoLine = start.mono;

    targetHz = computeHz (false);
    pitchHeld = false;
    // The glide starts from the same place for every voice of the note, each with its own offsets.
    currentHz = glideOn && glideTime > 0.0f && start.fromHz > 0.0f ? start.fromHz * (computeHz (true) / noteHz) : targetHz;
    setChainFrequency ((float) currentHz);

    const float stolen = owner != nullptr ? owner->stolenLevel : 0.0f;
    envCompute->startLevel = stolen > stolenLevelFloor ? stolen : 0.0f;

    chain.noteOn (noteVelocity);
    for (auto& pre : groupPreFilters)
        if (pre != nullptr)
            pre->reset();
    for (auto& lfo : voiceLfos)
        lfo.reset();

    samplesSinceStart = 0;

    // Diagnostics only: the line is built (and allocates) only while the channel is switched on.
    if (DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants ("note"))
        DebugLog::log ("note", "VOICE startNote: midi=" + juce::String (midiNoteNumber)
                                   + " hz=" + juce::String (noteHz, 1) + " vel=" + juce::String (noteVelocity, 2));
}

void SynthVoice::tellMagnetEngineItsRole() noexcept
{
    auto& engine = *magnetEngine;
    engine.octaveLayer = layer.octave1 != 0 || layer.octave2 != 0;
    engine.anyLayer = engine.octaveLayer || layer.panSide != 0;
    engine.baseVoice = layer.isBase();
    // Layers that grow from the base voice follow its last sub-block.
    engine.baseBlockLink = owner != nullptr && ! layer.isUnpaired() ? owner->baseBlock.left.data() : nullptr;

    // In the 1/2 mode each octave layer sees its own group, every other voice the ungrouped magnets.
    if (owner == nullptr || ! owner->octaveMode12On())
        engine.groupFilter = -1;
    else if (layer.octave1 != 0)
        engine.groupFilter = 0;
    else if (layer.octave2 != 0)
        engine.groupFilter = 1;
    else
        engine.groupFilter = -2;
}

void SynthVoice::stopNote (float noteVelocity, bool allowTailOff)
{
    juce::ignoreUnused (noteVelocity);
    if (displayVoice)
        return;

    chain.noteOff();
    noteReleased = true;
    if (allowTailOff && ampEnvelope->isActive())
        return;
    finishNote();
}

void SynthVoice::finishNote() noexcept
{
    envCompute->forceAllOff();
    removeFromRecentVoices();
    clearCurrentNote();
}

//==============================================================================
void SynthVoice::pointRouterAtEnvelopes (bool attach) noexcept
{
    if (router == nullptr)
        return;
    for (int k = 0; k < ModulationRouter::numVoiceSources; ++k)
        router->voiceSourceBuffers[(size_t) k] = attach ? modBuffers[(size_t) envelopeSourceBuffers[(size_t) k]].data()
                                                        : nullptr;
}

void SynthVoice::setChainFrequency (float hz) noexcept
{
    // Only the voice sets its stages' pitch while it plays, so an unchanged one need not be handed out again.
    chain.setFrequency (hz);
    chainHz = hz;
}

bool SynthVoice::glides() const noexcept
{
    return glideOn && glideTime > glideTimeThreshold && std::abs (currentHz - (double) targetHz) > glideHzThreshold;
}

void SynthVoice::applyGlide (int numSamples) noexcept
{
    if (glides())
    {
        // One pole per sample, taken for the piece at once; its samples are counted at the
        // reference rate, so that a glide takes as long at every rate.
        const double samplesPerTimeConstant = ((double) glideTime * glideSamplesPerSecond + glideMinSamples)
                                              * chain.getSampleRate() / glideReferenceRate;
        const double remaining = std::exp (-(double) numSamples / samplesPerTimeConstant);
        currentHz = std::isnan (remaining) ? targetHz : targetHz + (currentHz - targetHz) * remaining;
    }
    else
    {
        currentHz = targetHz;
    }
}

bool SynthVoice::negativeOctaveMode() noexcept
{
    if (layer.panSide != 0 || layer.octave1 != 0)
        return entryValue (entries.panSplit) < 0.0f;
    if (layer.octave2 != 0)
        return entryValue (entries.oct2Up) < 0.0f;
    return false;
}

inline float SynthVoice::mainGainAndAdders (uint32_t& adding) const noexcept
{
    // One pass over the extra oscillators: which may add to the voice, and the main gain.
    static constexpr float unityBand = 0.001f;
    float g = 1.0f;
    for (int e = 0; e < numExtraOscs; ++e)
    {
        const auto* extra = extraOsc[(size_t) e];
        if (extra->mayAdd())
            adding |= 1u << e;
        const float v = extra->mainVol;
        if (std::abs (v) <= unityBand)
            continue;
        if (v <= -1.0f)
            g = 0.0f;
        else if (v > 0.0f)
            g *= std::pow (10.0f, mainVolBoostDb * v / 20.0f);
        else
            g *= 1.0f + v;
    }
    return g;
}

inline float SynthVoice::layerGain() noexcept
{
    if (baseLayer)
        return velocity;
    float factor = 1.0f;
    if (layer.panSide != 0)
        factor = pairLayerGain;
    else if (layer.octave1 != 0)
        factor = std::abs (heldValue (entries.panSplit));
    else if (layer.octave2 != 0)
        factor = std::abs (heldValue (entries.oct2Up));
    else if (layer.subLayer != 0)
        factor = heldValue (entries.subMix);
    return velocity * factor;
}

SynthVoice::PanGains SynthVoice::panGains() const noexcept
{
    // The detuned pairs sit hard left and hard right; centred layers play on both sides.
    for (int side : { layer.panSide, layer.octave1, layer.octave2 })
    {
        if (side == VoiceLayer::left)
            return { 1.0f, 0.0f };
        if (side == VoiceLayer::right)
            return { 0.0f, 1.0f };
    }
    if (! layer.isBase() || noteVoiceCount < 2 || unisonSpread == nullptr)
        return {};

    const float angle = (unisonPosition() * unisonSpread->load() * 0.5f + 0.5f)
                        * juce::MathConstants<float>::halfPi;
    PanGains gains { std::cos (angle), std::sin (angle) };
    if (std::isnan (gains.left)) gains.left = 1.0f;
    if (std::isnan (gains.right)) gains.right = 1.0f;
    return gains;
}

uint32_t SynthVoice::readPerVoiceLfos() const noexcept
{
    uint32_t lfos = 0;
#pragma GCC unroll 8
    for (int n = 0; n < numLfos; ++n)
        if (const auto* perVoice = lfoPerVoice[(size_t) n]; perVoice != nullptr && perVoice->load() > perVoiceLfoThreshold)
            lfos |= 1u << n;
    return lfos;
}

inline void SynthVoice::shareBlockReads() noexcept
{
    // Read after the envelopes of the sub-block, where the stages read them: a modulated value
    // reads the rows as they do. Only held values are handed on; otherwise each stage reads its own.
    bool held = false;
    if (sharedReadsBound && sharesReads)
    {
        auto readAll = [this] { sharedReads.readAll(); };
        sharedGroupReads.read (*paramCache, pass, VoiceGroup::voiceValues, sharedReads.boundEntries(),
                               (int) numSharedReads, readAll);
        held = sharedGroupReads.madeHeld();
    }
    subOsc->shared = { held, sharedReads[sharedSubMix], sharedReads[sharedSubBlend], sharedReads[sharedSubSource] };
    ampEnvelope->depthShared = held;
    ampEnvelope->sharedDepth = sharedReads[sharedEnvDepth];
}

inline void SynthVoice::captureForDisplay (const float* left, int numSamples) noexcept
{
    if (owner == nullptr)
        return;
    auto& s = *owner;
    if (s.audioCapReady.load (std::memory_order_acquire))
        return;
    if (s.audioCapCooldown.fetch_sub (1, std::memory_order_relaxed) > 0)
        return;
    const int n = std::min (numSamples, audioCapSize);
    std::copy (left, left + n, s.audioCapBuf.begin());
    s.audioCapLen = n;
    s.audioCapReady.store (true, std::memory_order_release);
    s.audioCapCooldown.store (audioCapRestart, std::memory_order_relaxed);
}

//==============================================================================
void SynthVoice::preFilterWithGroups (float* left, float* right, int m) noexcept
{
    // Each group signal leaves the main path, runs through a pre-filter of its own with the
    // stage's values, and rejoins after it: the first group on the left, the second on the right.
    auto& stage = *preFilterNode;
    const auto values = stage.currentValues();

    float groupA[maxSubBlock], groupB[maxSubBlock];
    const float* first = magnetEngine->getGroupBuffer (0);
    const float* second = magnetEngine->getGroupBuffer (1);
    std::copy (first, first + m, groupA);
    std::copy (second, second + m, groupB);
    for (int i = 0; i < m; ++i)
    {
        left[i] -= groupA[i];
        right[i] -= groupB[i];
    }

    float* groups[] = { groupA, groupB };
    for (int g = 0; g < numMagnetGroups; ++g)
    {
        auto* pre = groupPreFilters[(size_t) g].get();
        if (pre == nullptr)
            continue;
        pre->variation = stage.variation;
        pre->setPlainValues (values);
        pre->setFrequency (stage.getFrequency());
        pre->processStereo (groups[g], groups[g], m);
    }

    stage.processStereo (left, right, m);

    for (int i = 0; i < m; ++i)
    {
        left[i] += groupA[i];
        right[i] += groupB[i];
    }
}

[[gnu::always_inline]] inline void SynthVoice::startSubBlock (int position, int place, int m) noexcept
{
    for (uint32_t lfos = perVoiceLfos; lfos != 0; lfos &= lfos - 1)
    {
        auto& lfo = voiceLfos[(size_t) std::countr_zero (lfos)];
        lfo.blockOffset = position;
        lfo.process (m, true);
    }

    // Stages that read modulation per sample index the host block.
    oscNode->blockOffset = position;
    envCompute->blockOffset = position;
    ampEnvelope->blockOffset = position;
    magnetEngine->subBlockOffset = position;
    preFilterNode->blockOffset = position;
    filter->blockOffset = position;

    // A layer follows the base voice's samples at the same place of the call.
    if (magnetEngine->baseBlockLink != nullptr)
        magnetEngine->baseBlockLink = owner->baseBlock.left.data() + place;
}

[[gnu::always_inline]] inline void SynthVoice::mixExtraOscillators (float* left, float* right, int m) noexcept
{
    // The extra oscillators are modulated by the main signal before its gain; it is kept only for them.
    uint32_t adding = 0;
    float g = 1.0f;
    if (pass != nullptr && sharesReads)
    {
        adding = pass->extrasAdding;
        g = pass->extrasMainGain;
    }
    else
    {
        g = mainGainAndAdders (adding);
    }
    float mainSignal[maxSubBlock];
    if (adding != 0)
        std::copy (left, left + m, mainSignal);

    if (std::abs (g - 1.0f) > layerThreshold)
    {
        juce::FloatVectorOperations::multiply (left, g, m);
        juce::FloatVectorOperations::multiply (right, g, m);
    }

    for (; adding != 0; adding &= adding - 1)
    {
        auto* extra = extraOsc[(size_t) std::countr_zero (adding)];
        extra->fmInput = mainSignal;
        extra->ExtraOscNode::processStereo (left, right, m);
        extra->fmInput = nullptr;
    }
}

// A base voice keeps its block for the layers; a negative octave layer rings with the base's block.
// Each sub-block, or a gliding voice's piece of one, is kept or read at its place in the call.
[[gnu::always_inline]] inline void SynthVoice::followBaseBlock (float* left, float* right, int place, int m,
                                                               bool negativeOctave) noexcept
{
    if (owner == nullptr)
        return;
    auto& base = owner->baseBlock;
    if (baseLayer)
    {
        if (keepsBaseBlock)
        {
            std::copy (left, left + m, base.left.begin() + place);
            std::copy (right, right + m, base.right.begin() + place);
            base.length = place + m;
        }
    }
    else if (negativeOctave && base.length > place && (octNegFM == nullptr || ! octNegFM->load()))
    {
        const int n = std::min (m, (int) base.length - place);
        const float* baseLeft = base.left.data() + place;
        const float* baseRight = base.right.data() + place;
        for (int i = 0; i < n; ++i)
        {
            left[i] *= ringModGain * baseLeft[i];
            right[i] *= ringModGain * baseRight[i];
        }
    }
}

// The sub-block into the output: the layer's gain, the pan, the split by cycle position and the width.
[[gnu::always_inline]] inline void SynthVoice::addToOutput (juce::AudioBuffer<float>& output, float* left, float* right, int position, int m) noexcept
{
    const float gain = layerGain();
    const PanGains pan = panFollowsSpread ? panGains() : notePan;

    // While magnets are grouped "pan12" sets the groups' width inside the magnet engine, and a
    // block the engine has already panned by cycle position is not panned a second time.
    float split = 0.0f;
    if (! magnetEngine->hasGroups() && ! magnetEngine->pannedByPosition())
        split = ampEnvelope->depthShared ? sharedReads[sharedPan12] : heldValue (entries.pan12);
    const bool splitting = std::abs (split) > layerThreshold;
    const float k = split > 0.0f ? -std::abs (split) : -2.0f * std::abs (split);

    // Plain loops over the sub-block, one step at a time, so that the compiler vectorises them.
    float* out0 = output.getWritePointer (0) + position;
    if (output.getNumChannels() == 1)
    {
        for (int i = 0; i < m; ++i)
            out0[i] += finiteOrSilent (gain * (left[i] + right[i]) * 0.5f);
    }
    else
    {
        float* out1 = output.getWritePointer (1) + position;
        const float width = preFilterNode->stereoWidth.load();
        if (! splitting && ! (width > 0.0f))
        {
            addScaledPanned (out0, out1, left, right, gain, pan.left, pan.right, m);
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                left[i] = finiteOrSilent (gain * left[i]);
                right[i] = finiteOrSilent (gain * right[i]);
            }
            if (splitting)
            {
                for (int i = 0; i < m; ++i)
                {
                    const int p = position + i;
                    const float w = p < phaseBufferSize ? splitWeight (phaseBuffer[(size_t) p]) : neutralSplitWeight;
                    left[i] *= 1.0f + (1.0f - w) * k;
                    right[i] *= 1.0f + w * k;
                }
            }

            // Where the cycle skip mutes, the width moves each side's share towards the other side.
            if (width > 0.0f)
            {
                const float* widthSignal = preFilterNode->widthSignal.data();
                for (int i = 0; i < m; ++i)
                {
                    const float x = width * widthSignal[i];
                    out0[i] += (pan.left - 0.5f * pan.left * x + 0.5f * pan.right * x) * left[i];
                    out1[i] += (pan.right + 0.5f * pan.left * x - 0.5f * pan.right * x) * right[i];
                }
            }
            else
            {
                addPanned (out0, out1, left, right, pan.left, pan.right, m);
            }
        }
    }
}

template <bool timed>
void SynthVoice::renderSubBlock (juce::AudioBuffer<float>& output, int position, int place, int m,
                                 bool negativeOctave) noexcept
{
    // Moments of the sub-block, in render order, taken only while profiling.
    enum Moment { begin, envelopesComputed, oscillated, magnetised, oscillatorsMixed, preFiltered, filtered,
                  enveloped, copied, numMoments };
    Clock::time_point moments[timed ? numMoments : 1];
    auto mark = [&moments] (Moment m)
    {
        if constexpr (timed)
            moments[m] = Clock::now();
        else
            juce::ignoreUnused (moments, m);
    };
    mark (begin);

    // Every stage works on the first m samples only; the oscillator writes them all on both sides.
    float left[maxSubBlock];
    float right[maxSubBlock];

    startSubBlock (position, place, m);

    // The stages are called by their own classes: no call goes through the chain's table.
    // The envelope stage leaves the signal alone: both sides stay silent.
    envCompute->EnvCompute::process (left, m);
    shareBlockReads();
    mark (envelopesComputed);
    // The oscillator fills the left side only: the magnet engine writes the right one from it.
    oscNode->BufferOscNode::process (left, m);
    mark (oscillated);
    magnetEngine->MagnetEngine::processStereo (left, right, m);
    mark (magnetised);
    if (! subOsc->silentWhileShared())
        subOsc->SubOscNode::processStereo (left, right, m);

    mixExtraOscillators (left, right, m);
    mark (oscillatorsMixed);

    if (magnetEngine->hasGroups())
        preFilterWithGroups (left, right, m);
    else
        preFilterNode->PreFilter::processStereo (left, right, m);
    mark (preFiltered);

    captureForDisplay (left, m);

    filter->FilterNode::processStereo (left, right, m);
    mark (filtered);
    ampEnvelope->EnvelopeNode::processStereo (left, right, m);
    mark (enveloped);

    followBaseBlock (left, right, place, m, negativeOctave);
    addToOutput (output, left, right, position, m);

    if constexpr (timed)
    {
        mark (copied);
        auto between = [&moments] (Moment from, Moment to) { return microsSince (moments[from], moments[to]); };
        const float sections[numProfileSections] = {
            between (envelopesComputed, oscillatorsMixed), between (envelopesComputed, oscillated),
            between (oscillated, magnetised), between (magnetised, oscillatorsMixed),
            between (oscillatorsMixed, preFiltered), between (preFiltered, filtered),
            between (begin, envelopesComputed) + between (filtered, enveloped), between (enveloped, copied)
        };
        for (int s = 0; s < numProfileSections; ++s)
        {
            auto& cell = profileMicros[(size_t) s];
            cell = profileKeep * cell.load() + (1.0f - profileKeep) * sections[s];
        }
    }
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The display voice adds nothing to the output: it points the envelope sources and renders frames.
    if (displayVoice)
    {
        renderDisplay();
        return;
    }
    if (getCurrentlyPlayingNote() < 0 || numSamples < 1 || output.getNumChannels() < 1)
        return;
    jassert (startSample >= 0 && startSample + numSamples <= output.getNumSamples());

    if (! ampEnvelope->isActive())
    {
        // Nothing left to sound: free the voice rather than hold it forever.
        finishNote();
        return;
    }

    pointRouterAtEnvelopes (true);
    pass = processor != nullptr && owner != nullptr ? owner->currentPass : nullptr;
    envCompute->pass = preFilterNode->pass = filter->pass = pass;
    if (pass != nullptr)
        envCompute->fillSharedTails = pass->lastSounding <= voiceIndex;
    else
        envCompute->fillSharedTails = ! laterVoiceSounds (processor, voiceIndex);
    magnetEngine->pass = pass != nullptr ? &pass->magnets : nullptr;
    auto* shared = sharesReads ? pass : nullptr;
    // A base voice followed in the pass by another base voice and by no layer leaves the base
    // block to that voice: nothing reads it in between.
    keepsBaseBlock = shared == nullptr || shared->lastBase <= voiceIndex || shared->lastLayer > voiceIndex;
    // The per-voice switches are the processor's, the same for every voice: the pass reads them once.
    perVoiceLfos = shared != nullptr ? shared->perVoiceLfos : readPerVoiceLfos();

    if (paramCache != nullptr)
        followPitchInputs();

    const bool negativeOctave = ! baseLayer && negativeOctaveMode();
    profilingNow = profiling != nullptr && profiling->load (std::memory_order_relaxed);
    filter->timed = profilingNow;

    for (int position = startSample, remaining = numSamples; remaining > 0;)
    {
        // The place in the call, where a base voice keeps its samples for the layers; a voice that
        // does not glide renders whole sub-blocks.
        const int place = (position - startSample) % Synth::baseBlockSize;
        const int m = std::min (remaining, glides() ? glideSubBlock : maxSubBlock - place % maxSubBlock);
        applyGlide (m);
        if (! ((float) currentHz == chainHz))
            setChainFrequency ((float) currentHz);
        if (profilingNow)
            renderSubBlock<true> (output, position, place, m, negativeOctave);
        else
            renderSubBlock<false> (output, position, place, m, negativeOctave);
        samplesSinceStart += m;
        position += m;
        remaining -= m;
    }

    // The line's pitch, which its next note may glide from: the note's first voice tells it.
    if (onMonoLine && ! noteReleased && baseLayer && noteVoiceIndex == 0 && owner != nullptr)
        owner->monoLineHz = soundingNoteHz();

    if (shared != nullptr)
        shared->attachedRouter = router;
    else
        pointRouterAtEnvelopes (false);
    // What the pass held stands for this render only.
    pass = envCompute->pass = preFilterNode->pass = filter->pass = nullptr;
    magnetEngine->pass = nullptr;

    if (! ampEnvelope->isActive())
        finishNote();
}

// The target pitch follows its inputs; in a render pass they are read once while the "pitch" entry holds.
[[gnu::always_inline]] inline void SynthVoice::followPitchInputs() noexcept
{
    // A base voice's pitch has no layer term: while its inputs hold, so does the pitch.
    auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };
    const auto* shared = sharesReads ? pass : nullptr;
    const PitchInputs now = shared != nullptr && shared->pitchHeld
                                ? PitchInputs { shared->pitchBits, shared->octaveShiftBits, shared->unisonDetuneBits, bits (noteHz) }
                                : PitchInputs { bits (entryValue (entries.pitch)),
                                                bits (octaveShiftValue != nullptr ? octaveShiftValue->load() : 0.0f),
                                                bits (unisonDetune != nullptr ? unisonDetune->load() : 0.0f), bits (noteHz) };
    if (! (pitchHeld && now == heldPitch && sharesReads))
        retarget (now);
}

void SynthVoice::readPassValues (VoicePass& values) const noexcept
{
    values.perVoiceLfos = readPerVoiceLfos();
    // A held entry returns its kept value to every read of the pass, and changes nothing.
    values.pitchHeld = paramCache != nullptr && (entries.pitch == nullptr || entries.pitch->holdsBlockValue());
    if (values.pitchHeld)
    {
        values.pitchBits = std::bit_cast<uint32_t> (entries.pitch != nullptr ? entries.pitch->value.load() : 0.0f);
        values.octaveShiftBits = std::bit_cast<uint32_t> (octaveShiftValue != nullptr ? octaveShiftValue->load() : 0.0f);
        values.unisonDetuneBits = std::bit_cast<uint32_t> (unisonDetune != nullptr ? unisonDetune->load() : 0.0f);
    }
    values.extrasAdding = 0;
    values.extrasMainGain = mainGainAndAdders (values.extrasAdding);
}

void SynthVoice::retarget (const PitchInputs& now) noexcept
{
    targetHz = computeHz (true);
    heldPitch = now;
    pitchHeld = baseLayer;
}
