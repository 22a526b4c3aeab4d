#include "processor/PluginProcessor.h"
#include "engine/EnvCompute.h"
#include "engine/ExtraOscNode.h"
#include "engine/MagnetEngine.h"
#include "engine/MidiReserve.h"
#include "engine/OnePole.h"
#include "engine/ScaleCurves.h"
#include "processor/MovedBits.h"
#include "processor/OutputStage.h"
#include "engine/EngineConstants.h"
#include "engine/ZeroBits.h"

#include <chrono>

namespace
{

constexpr float switchOn = 0.5f;
constexpr float viewSmoothingStep = 0.15f;
constexpr double followerRefreshHz = 30.0;
constexpr int maxUnisonVoices = 8;         // the top of "unisonVoices"
constexpr int envelopeRows[] = { 0, 1, 14, 15, 16, 17, 18, 19 };
constexpr int envelopeBuffers[] = { 2, 3, 10, 11, 12, 13, 14, 15 };   // the voice's ENV1..ENV8 outputs
constexpr int externalRows[] = { 13, 40, 41, 42 };
constexpr int firstWaveFollowerRow = 28;
constexpr int macroRow = 12;
// Stands for the output of a chunk the host does not hear: after a restore, while bypassed.
constexpr std::array<float, ZelnProcessor::maxChunk> silentChunk {};
static_assert (ZelnProcessor::maxChunk <= MidiReserve::maxChunkSamples);

// Parameters whose block value the voices and the editor read every block.
constexpr const char* refreshedIds[] = {
    "allSpeed", "allDepth", "allSpeedDepth", "envSpeedScale", "envDepthScale", "lfoSpeedScale", "lfoDepthScale",
    "octaveShift", "attack", "decay", "sustain", "release", "attack2", "decay2", "sustain2", "release2", "envDepth",
    "envDepth2", "attackCurve", "decayCurve", "releaseCurve", "attackCurve2", "decayCurve2", "releaseCurve2",
    "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet", "magSp", "wfEnd", "magZoom", "magCenter",
    "pan12", "pan12Detune", "panSplit", "splitDetune", "oct2Up", "oct2Detune", "subMix", "sub2Mix", "subSource",
    "phaseGlobal", "centerX", "zoomX", "warpX", "centerY", "zoomY"
};
constexpr const char* envelopePrefixes[] = { "attack", "decay", "sustain", "release", "envDepth",
                                             "attackCurve", "decayCurve", "releaseCurve" };
static_assert (std::size (refreshedIds) + 6 * std::size (envelopePrefixes) == ZelnProcessor::numBlockEntries);
constexpr const char* extraOscSuffixes[] = { "Blend", "Detune", "Pan", "MainVoice", "MainVol" };
constexpr const char* delayIds[] = { "delayTime", "delayFeedback", "delayMix", "delayMs",
                                     "delayPingPong", "delayWidth", "delayFilter" };
constexpr const char* depthIds[] = { "sourceDepth", "source2Depth", "source3Depth", "source4Depth" };

bool isOn (const std::atomic<float>* p) noexcept { return p != nullptr && p->load (std::memory_order_relaxed) > switchOn; }
float rawOf (const std::atomic<float>* p, float fallback = 0.0f) noexcept { return p != nullptr ? p->load (std::memory_order_relaxed) : fallback; }
float entryValue (ParamCacheEntry* e) noexcept { return e != nullptr ? e->readImmediate() : 0.0f; }
float heldValue (ParamCacheEntry* e) noexcept { return e != nullptr ? e->heldBlockValue() : 0.0f; }
float currentValue (const ParamCacheEntry* e) noexcept { return e != nullptr ? e->value.load() : 0.0f; }

// Whether a[0, count) and b[0, count) hold the same bits; no early exit, so the loop vectorises.
bool sameBits (const float* a, const float* b, int count) noexcept
{
    uint32_t differ = 0;
    for (int i = 0; i < count; ++i)
        differ |= std::bit_cast<uint32_t> (a[i]) ^ std::bit_cast<uint32_t> (b[i]);
    return differ == 0;
}

// Whether every channel holds +0.0 throughout.
bool isSilent (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (! allPositiveZeros (buffer.getReadPointer (ch), buffer.getNumSamples()))
            return false;
    return true;
}

} // namespace

//==============================================================================
void ZelnProcessor::bindBlockLoop()
{
    auto& b = blockBindings;
    auto entry = [this] (const juce::String& id) { return paramCache.getEntry (id); };

    for (int k = 0; k < numExtSources; ++k)
    {
        b.sourceType[(size_t) k] = raw ("sourceType" + juce::String (k + 1));
        b.sourceDepth[(size_t) k] = entry (depthIds[k]);
    }
    b.stereoPath = raw ("stereoPath");
    b.monoEnabled = raw ("monoEnabled");
    b.glideMode = raw ("glideMode");
    b.monoRetrigger = raw ("monoRetrigger");
    b.freezeEnabled = raw ("freezeEnabled");
    b.magSp = raw ("magSp");
    b.actionEnabled = raw ("actionEnabled");
    b.attraction = raw ("attraction");
    b.actionRepulsion = raw ("actionRepulsion");
    b.actionFriction = raw ("actionFriction");
    b.macro1 = raw ("macro1");
    b.unisonVoices = raw ("unisonVoices");
    for (int i = 0; i < RackSound::numEffects; ++i)
        b.presence[(size_t) i] = raw (RackSound::presenceIds[(size_t) i]);
    appliedRackEffects = ~uint64_t {};

    for (int i = 0; i < numGlobalLfos; ++i)
    {
        b.lfoRetrig[(size_t) i] = raw ("lfo" + juce::String (i + 1) + "Retrig");
        b.lfoPerVoice[(size_t) i] = raw ("lfo" + juce::String (i + 1) + "PerVoice");
    }

    for (int k = 0; k < numStepSeqs; ++k)
    {
        const auto prefix = k == 0 ? juce::String ("stepSeq") : "stepSeq" + juce::String (k);
        int s = 0;
        for (auto* suffix : { "Retrig", "PerNote", "NoteSyncBeat", "StepCount" })
            b.stepSeqSwitches[(size_t) k][(size_t) s++] = raw (prefix + suffix);
        s = 0;
        for (auto* suffix : { "Speed", "Depth", "Swing", "Smooth" })
            b.stepSeqEntries[(size_t) (4 * k + s++)] = entry (prefix + suffix);
    }
    b.stepSeqEntries[numStepSeqs * 4] = entry ("allSpeed");
    b.stepSeqEntries[numStepSeqs * 4 + 1] = entry ("allSpeedDepth");

    int n = 0;
    for (auto* id : refreshedIds)
        b.refreshed[(size_t) n++] = entry (id);
    for (int e = 3; e <= 8; ++e)
        for (auto* prefix : envelopePrefixes)
            b.refreshed[(size_t) n++] = entry (prefix + juce::String (e));

    for (int e = 0; e < 5; ++e)
        for (int s = 0; s < 5; ++s)
            b.extraOsc[(size_t) e][(size_t) s] = entry ("extraOsc" + juce::String (e + 1) + extraOscSuffixes[s]);
    for (int i = 0; i < numWaveFollowers; ++i)
        b.waveFollower[(size_t) i] = { entry ("wf" + juce::String (i + 1) + "Smooth"), entry ("wf" + juce::String (i + 1) + "Depth") };
    for (int i = 0; i < 7; ++i)
        b.delay[(size_t) i] = entry (delayIds[i]);
    for (int m = 0; m < numMagnets; ++m)
        b.magSpeed[(size_t) m] = entry ("magSpeed" + juce::String (m));

    b.oscShape = raw ("oscShape");
    for (int e = 0; e < 5; ++e)
    {
        b.eoShape[(size_t) e] = raw ("eoShape" + juce::String (e));
        b.eoOctave[(size_t) e] = raw ("eoOctave" + juce::String (e));
    }

    b.octaveShift = entry ("octaveShift");
    b.glideTime = entry ("glideTime");
    b.allSpeed = entry ("allSpeed");
    b.allSpeedDepth = entry ("allSpeedDepth");
    b.actionDepth = entry ("actionDepth");
    b.actionSmooth = entry ("actionSmooth");
    b.looperScrub = entry ("looperScrub");
    b.gain = entry ("gain");
    b.zoomX = entry ("zoomX");
    b.zoomY = entry ("zoomY");
    b.centerX = entry ("centerX");
    b.centerY = entry ("centerY");
    b.phaseGlobal = entry ("phaseGlobal");
    b.warpX = entry ("warpX");
    b.magZoom = entry ("magZoom");
    b.magCenter = entry ("magCenter");

    numWatched = 0;
    switchesCopied = false;
    numWatchedStepSeq = 0;
    for (const auto& params : b.stepSeqSwitches)
        for (auto* p : params)
            if (p != nullptr)
                watchedStepSeqSwitches[(size_t) numWatchedStepSeq++] = p;
    stepSeqSwitchesGiven = false;
    stepSeqHeld.held = false;
    refreshedTablesKnown = false;

    blockMidi.ensureSize (MidiReserve::capacity);
    monoMode.prepare();
}

MagnetEngine* ZelnProcessor::magnetEngineOf (int voice) const noexcept
{
    if (voice < 0 || voice >= numVoices || voices[(size_t) voice] == nullptr)
        return nullptr;
    return voices[(size_t) voice]->magnetEngine;
}

//==============================================================================
void ZelnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock (buffer, midi, false);
}

// The host's Bypass silences the output, not the keyboard: the block runs unheard, so that
// note-offs, the pedal and All Notes Off that arrive meanwhile end their notes, and the
// instance comes back playing only what is still held.
void ZelnProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock (buffer, midi, true);
}

void ZelnProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int total = buffer.getNumSamples();

    // The silence after a restore is counted in host blocks, however many chunks each takes.
    const bool silent = silentBlocks.load() > 0;
    const auto hearing = silent ? Hearing::silencedAfterRestore : bypassed ? Hearing::bypassed : Hearing::heard;
    // The host reports where its block starts; each chunk follows from there.
    const auto blockStart = hostPosition.take (getPlayHead());

    auto runChunk = [&] (juce::AudioBuffer<float>& chunk, int start, int length)
    {
        blockMidi.clear();
        // A block of no samples still brings its events; the voices take them at once.
        MidiReserve::addEvents (blockMidi, midi, start, total > 0 ? length : -1, -start);
        processChunk (chunk, blockMidi, hearing, HostPosition::at (blockStart, start, getSampleRate()));
    };

    // A host that switches the output bus off goes on calling with no channels. Such a block
    // runs on a stand-in pair, so that notes, effects and meters move on as if heard and the
    // next block with channels finds the instance where it would have been.
    const bool heard = buffer.getNumChannels() > 0;

    // Router rows and position tracks hold one chunk: longer host blocks run in
    // pieces, each with its own slice of the MIDI. A block of one chunk is its own chunk.
    if (heard && total <= maxChunk)
        runChunk (buffer, 0, total);
    else
    {
        // A chunk refers to the pair the instance plays and no more, which JUCE holds without
        // the heap however wide the host's bus; the other channels stay silent, as a block of
        // one chunk leaves them.
        const int played = std::min (buffer.getNumChannels(), outputChannels);
        for (int ch = played; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, total);

        for (int start = 0; start == 0 || start < total; start += maxChunk)   // no samples: one empty chunk
        {
            const int length = std::min (maxChunk, total - start);
            juce::AudioBuffer<float> chunk = heard
                ? juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), played, start, length)
                : juce::AudioBuffer<float> (unheardOutput.getArrayOfWritePointers(), unheardOutput.getNumChannels(), 0, length);
            runChunk (chunk, start, length);
        }
    }

    // A reset may ask for a fresh silence meanwhile: only this thread counts down.
    if (silent)
        silentBlocks.atomic().fetch_sub (1, std::memory_order_relaxed);

    // This instrument emits no MIDI.
    midi.clear();
}

void ZelnProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, Hearing hearing,
                                  const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    const bool muted = hearing != Hearing::heard;
    const int n = buffer.getNumSamples();
    const double sr = getSampleRate();

    cpuMeter.startBlock (n, sr);
    buffer.clear();
    applyBlockRequests (position);
    cpuMeter.mark ("Idle");

    runGlobalLfos (n);
    cpuMeter.mark ("LFOs");

    copySwitches();
    copyStepValues();
    followRackEffects();
    if (blockBindings.unisonVoices != nullptr)
        synth.unisonCount = juce::jlimit (1, maxUnisonVoices, (int) blockBindings.unisonVoices->load());
    processMacroGrabRelease();
    processMagnetMacros();

    stepSequencer.setBPM (hostBpm.load());
    stepSequencer.advanceBlock (midi, n);
    cpuMeter.mark ("Sequencer");

    runStepSequencers (midi, n, position);

    // With no table edited since the last pass, an entry that held its value then needs no
    // look at its table now.
    const uint32_t tables = router.mappingGeneration();
    const bool tablesUnedited = refreshedTablesKnown && tables == refreshedTables;
    // While every one of them holds its value, none needs a look of its own.
    paramCache.refreshBlockValues (blockBindings.refreshed.data(), (int) blockBindings.refreshed.size(), tables,
                                   tablesUnedited);
    refreshedTables = tables;
    refreshedTablesKnown = true;
    followShapeParameters();
    octaveShiftValue = currentValue (blockBindings.octaveShift);
    stereoPathValue = rawOf (blockBindings.stereoPath);
    cpuMeter.mark ("KeepAlive");

    // The end of a frozen stretch stops the voices before mono asks which of them still sound;
    // the meter keeps its sections in their usual order.
    auto& freeze = effectsChain.getFreeze();
    const bool frozen = followFreeze (position);

    runMono (midi);
    cpuMeter.mark ("Mono+Snap");

    if (extraOscSpawned.load())
        runExtraOscillators();
    cpuMeter.mark ("ExtraOsc");
    cpuMeter.mark ("Freeze");

    followUnheardVoices (hearing);

    if (frozen)
    {
        midi.clear();
        if (freezeFrozenPlaying.load())
            freeze.playback (buffer);
        else
            buffer.clear();
        cpuMeter.mark ("Voices");
    }
    else
        renderVoiceBlock (buffer, midi, n, muted);
    paramCache.endRefreshedBlock();

    runWaveFollowers (n);
    runExternalSources (midi);

    macroRowHeld.fill (router.sourceBuffers[(size_t) macroRow].data(), 0, ModulationRouter::sourceBufferSize,
                       rawOf (blockBindings.macro1));
    midi.clear();

    if (position.hasValue())
        if (auto bpm = position->getBpm())
            hostBpm = (float) *bpm;

    if (effectsChain.delayOn.load())
        handDelaySettings();

    // Silence after the effects is found once, for the freeze's recording and the gain stage.
    bool quiet = buffer.hasBeenCleared();
    if (! frozen)
    {
        effectsChain.process (buffer);
        quiet = buffer.hasBeenCleared() || isSilent (buffer);
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;
        // The recording holds what was heard: the silence after a restore or while bypassed too.
        if (quiet || muted)
            freeze.recordSilence (n);
        else
            freeze.recordBlock (left, right, n);
    }
    else
    {
        // The loop plays in the effects' place: when it ends they start from rest rather
        // than from what they held before it.
        effectsChain.skipBlock();
    }
    cpuMeter.mark ("Effects");

    publishViewValues();
    applyGainAndDcBlocker (buffer, quiet);
    guardNonFinite (buffer);
    applyBrickwallLimiter (buffer);
    fadeForHost (buffer, hearing);
    cpuMeter.mark ("Gain");

    if (scopeOn.load())
        feedScope (buffer.getReadPointer (0), n);

    cpuMeter.endBlock();
}

// What other threads asked for since the last block, carried out before anything runs.
void ZelnProcessor::applyBlockRequests (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    synth.applyPendingRequests();
    applyRestoreRequests();
    applyWaveFollowerRequests();
    travelRequests.apply (magnets.data(), numMagnets);
    if (looperRequests.peek() != 0)
        applyLooperRequests (position);
}

// The freeze stage's switch, a restored loop and the host's transport; true while the freeze
// plays in place of the voices.
bool ZelnProcessor::followFreeze (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    auto& freeze = effectsChain.getFreeze();
    effectsChain.freezeOn = isOn (blockBindings.freezeEnabled);
    if (pendingFreeze.atomic().load (std::memory_order_acquire) && freeze.hasBuffers())
    {
        freeze.restoreLoop (pendingFreezeRecord);
        pendingFreeze.atomic().store (false, std::memory_order_release);
    }
    const bool hostPlaying = position.hasValue() && position->getIsPlaying();
    freezeActiveSeen = freeze.active.load();
    freezeHostPlaying = hostPlaying;
    freezeFrozenPlaying = freezeActiveSeen.load() && hostPlaying;
    freezeStatusInitialised = true;
    const bool frozen = freeze.updateTransport (position);
    if (! frozen && freezeWasPlaying.load())
        synth.allNotesOff (0, false);
    freezeWasPlaying = frozen;
    return frozen;
}

// The magnets, the sounding voices and then the display voice.
void ZelnProcessor::renderVoiceBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n, bool muted) noexcept
{
    const float fa = commonSpeedCurve (currentValue (blockBindings.allSpeed));
    const float fb = commonSpeedCurve (currentValue (blockBindings.allSpeedDepth));
    runMagnets (n, fa, fb);

    synth.checkOctVoiceSpawn();
    router.blockSamples = n;
    static_assert (Synth::baseBlockSize >= maxChunk);
    synth.renderBlock (buffer, midi, 0, n, &monoMoves);
    followProfiledVoice();

    cpuMeter.mark ("Voices");
    // The editor's output trace shows what the host hears.
    displayBuffers[4].pushBuffer (muted ? silentChunk.data() : buffer.getReadPointer (0), n);

    clockFollowerFrames (n);

    if (voices[0] != nullptr)
    {
        voices[0]->renderNextBlock (buffer, 0, n);
        router.checkHeldRows (n);
    }
    cpuMeter.mark ("Display");
}

void ZelnProcessor::handDelaySettings() noexcept
{
    auto& d = effectsChain.delay.engine;
    const auto& e = blockBindings.delay;
    d.noteIndex.store ((int) entryValue (e[0]));
    d.feedback.store (entryValue (e[1]));
    d.mix.store (heldValue (e[2]));
    d.msOffset.store (entryValue (e[3]));
    d.pingPong.store (heldValue (e[4]));
    d.width.store (heldValue (e[5]));
    d.filter.store (entryValue (e[6]));
    d.bpm.store (hostBpm.load());
    d.feedbackMode.store (&flags.delayFbMode);
}

void ZelnProcessor::feedScope (const float* out, int n) noexcept
{
    int index = scopeWriteIndex;
    for (int i = 0; i < n; ++i)
    {
        scopeRing[(size_t) index] = out[i];
        index = (index + 1) % scopeRingSize;
    }
    scopeWriteIndex = index;
}

//==============================================================================
void ZelnProcessor::runGlobalLfos (int numSamples) noexcept
{
    if (cpuMeter.profLfo.load (std::memory_order_relaxed))
    {
        for (int i = 0; i < numGlobalLfos; ++i)
        {
            const auto before = CpuMeter::steadyNanos();
            globalLfos[(size_t) i].process (numSamples, true);
            lfoProfileMicros[(size_t) i] = (float) (CpuMeter::steadyNanos() - before) / 1000.0f;
        }
        globalLfosSilent = false;
        return;
    }

    // Counted before the depth reads, as noteHeld asks.
    const uint32_t tables = paramCache.mappingGeneration();
    bool allRested = globalLfosSilent && paramCache.holds (globalLfoDepthHeld);
    if (allRested)
    {
        for (auto& lfo : globalLfos)
            if (! lfo.restSilent (numSamples))
            {
                lfo.process (numSamples, true);
                allRested = false;
            }
        if (allRested)
            return;
    }
    else
    {
        for (auto& lfo : globalLfos)
            lfo.process (numSamples, true);
    }

    globalLfosSilent = std::all_of (globalLfos.begin(), globalLfos.end(), [] (const Lfo& lfo) { return lfo.isSilentHeld(); });
    if (globalLfosSilent)
    {
        std::array<ParamCacheEntry*, numGlobalLfos> depths {};
        for (int i = 0; i < numGlobalLfos; ++i)
            depths[(size_t) i] = globalLfos[(size_t) i].depthEntry();
        paramCache.noteHeld (globalLfoDepthHeld, depths.data(), numGlobalLfos, tables);
        globalLfosSilent = globalLfoDepthHeld.held;
    }
}

void ZelnProcessor::copySwitches() noexcept
{
    auto on = [this] (int i) { return isOn (switchParams[(size_t) i]); };
    auto whole = [this] (int i, int fallback) { return switchParams[(size_t) i] != nullptr ? (int) switchParams[(size_t) i]->load() : fallback; };

    // Copied every block: a restore writes these too, and not always as the copy would.
    for (int k = 0; k < numExtSources; ++k)
        if (auto* p = blockBindings.sourceType[(size_t) k])
            extSources[(size_t) k].type = (int) p->load();
    if (switchParams[0] != nullptr)
    {
        freezeActiveCopy = effectsChain.getFreeze().active.load();
        looperPlaying = on (looperPlayingSwitch);
    }

    const uint32_t moved = (switchesCopied ? 0u : 1u) | movedBits (watchedSwitches.data(), watchedSwitchBits.data(), numWatched);
    if (moved == 0)
        return;
    // The kept bits are taken before the copy reads the values: a move in between is found next block.
    watchSwitches();
    switchesCopied = true;

    if (switchParams[0] != nullptr)
    {
        flags.delayFeedbackLoop = on (0);
        flags.brickwallLimiter = on (1);
        flags.reverbBroken = on (2);
        flags.zoomOutRepeat = on (3);
        flags.vowelSet = whole (4, 0);
        flags.vowelContrast = on (5);
        flags.octaveMode12 = on (6);
        flags.octNegFM = on (7);
        flags.phaseDelayFull = on (8);
        flags.outlineMagnets = on (9);
        flags.delayFbMode = whole (10, 2);
        flags.subFullQuality = on (11);
        flags.autoZoom = on (12);
        flags.autoDamp = on (13);
        flags.sameForm = on (14);
        flags.hardWall = on (15);
        flags.normalize = on (16);
        flags.magnetsPaused = on (17);
        looperNoteRetrig = on (19);
        looperPingPong = on (20);
        looperDirection = on (21) ? 1 : -1;
        looperBarLength = whole (22, 64);
        looperLoopStart = rawOf (switchParams[24]);
        looperLoopEnd = rawOf (switchParams[25], 1.0f);
        // The note sync as the host, a restore or the editor last set it.
        for (int i = 0; i < numGlobalLfos; ++i)
            if (const float beats = rawOf (switchParams[(size_t) (firstLfoBeatsSwitch + i)]); beats != syncedLfoBeats[(size_t) i])
                syncLfoToBeats (i, beats);
    }

    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& p = magnetSwitchParams[(size_t) m];
        if (p[0] == nullptr)
            continue;
        auto& magnet = magnets[(size_t) m];
        magnet.exists = isOn (p[0]);
        magnet.speedLR = isOn (p[1]);
        magnet.speedDU = isOn (p[2]);
        magnet.openLR = isOn (p[3]);
        magnet.openDU = isOn (p[4]);
        magnet.fxType = (int) rawOf (p[5]);
        magnet.anchored = isOn (p[6]);
        magnet.reversed = isOn (p[7]);
        magnet.muted = isOn (p[8]);
        magnet.parked = isOn (p[9]);
        magnet.group = (int) rawOf (p[10], -1.0f);
    }
}

// A step value the host moved reaches its sequencer, as the editor's and a restore's do.
void ZelnProcessor::copyStepValues() noexcept
{
    if (stepValueParams[0] == nullptr
        || (stepValuesCopied && movedBits (stepValueParams.data(), stepValueBits.data(), numStepValues) == 0))
        return;
    const bool all = ! stepValuesCopied;
    stepValuesCopied = true;
    for (int i = 0; i < numStepValues; ++i)
    {
        const float value = stepValueParams[(size_t) i]->load (std::memory_order_relaxed);
        if (! all && std::bit_cast<uint32_t> (value) == stepValueBits[(size_t) i])
            continue;
        stepValueBits[(size_t) i] = std::bit_cast<uint32_t> (value);
        stepSeqEngines[(size_t) (i / StepSeqEngine::maxSteps)].setStepValue (i % StepSeqEngine::maxSteps, value);
    }
}

// The switches whose move calls for a copy, with their raw values now. "freezeActive" is never
// copied and "looperPlaying" is copied every block. A magnet that does not exist is watched by
// its "exists" switch alone: nothing reads its other switches until it exists, and the move of
// that switch makes the same block copy them all.
void ZelnProcessor::watchSwitches() noexcept
{
    int n = 0;
    auto watch = [this, &n] (const std::atomic<float>* p)
    {
        const uint32_t bits = std::bit_cast<uint32_t> (p->load (std::memory_order_relaxed));
        watchedSwitches[(size_t) n] = p;
        watchedSwitchBits[(size_t) n++] = bits;
        return bits;
    };
    for (int i = 0; i < numSwitchParams; ++i)
        if (switchParams[(size_t) i] != nullptr && i != freezeActiveSwitch && i != looperPlayingSwitch)
            watch (switchParams[(size_t) i]);
    for (const auto& params : magnetSwitchParams)
    {
        if (params[0] == nullptr)
            continue;
        if (! (std::bit_cast<float> (watch (params[0])) > switchOn))
            continue;
        for (size_t s = 1; s < params.size(); ++s)
            if (params[s] != nullptr)
                watch (params[s]);
    }
    numWatched = n;
}

void ZelnProcessor::runStepSequencers (const juce::MidiBuffer& midi, int numSamples,
                                       const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    if (position.hasValue())
    {
        seqTransport.playing = position->getIsPlaying();
        seqTransport.ppq = position->getPpqPosition().orFallback (0.0);
        const auto bpm = position->getBpm();
        const double sr = getSampleRate();
        seqTransport.beatsPerSample = bpm.hasValue() && sr > 0.0 ? *bpm / (sr * 60.0) : 0.0;
    }
    else   // a play head that gives no position has no song to follow: stopped, as the freeze counts it
        seqTransport.playing = false;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (! message.isNoteOn())
            continue;

        for (auto& engine : stepSeqEngines)
            engine.noteOn();
        for (int i = 0; i < numGlobalLfos; ++i)
            if (isOn (blockBindings.lfoRetrig[(size_t) i]))
                globalLfos[(size_t) i].reset();
        if (looperNoteRetrig && looperPlaying)
        {
            looperPhase.fill (0.0);
            looperMagDirection.fill (looperDirection);
        }
    }

    // The engines keep the switches they were given: they are given again only after one moves.
    auto bitsOf = [this] (int i) { return std::bit_cast<uint32_t> (watchedStepSeqSwitches[(size_t) i]->load (std::memory_order_relaxed)); };
    const uint32_t moved = (stepSeqSwitchesGiven ? 0u : 1u)
                           | movedBits (watchedStepSeqSwitches.data(), watchedStepSeqBits.data(), numWatchedStepSeq);
    if (moved != 0)
        for (int i = 0; i < numWatchedStepSeq; ++i)
            watchedStepSeqBits[(size_t) i] = bitsOf (i);

    // While the engines' entries hold, each engine's reads and the common factor give what they
    // gave in the last block. Otherwise they are read, and then noted with the table edits before.
    const uint32_t tables = paramCache.mappingGeneration();
    const bool readsHeld = paramCache.holds (stepSeqHeld);
    const float commonSpeed = readsHeld ? stepSeqCommonSpeed
                                        : StepSeqEngine::unmodulatedSpeedFactor (blockBindings.allSpeed,
                                                                                 blockBindings.allSpeedDepth);
    if (moved != 0)
        for (int k = 0; k < numStepSeqs; ++k)
        {
            const auto& p = blockBindings.stepSeqSwitches[(size_t) k];
            StepSeqEngine::Switches s;
            s.retrigger = isOn (p[0]);
            s.perNote = isOn (p[1]);
            s.noteSyncBeats = rawOf (p[2]);
            s.stepCount = p[3] != nullptr ? juce::jlimit (1, StepSeqEngine::maxSteps, (int) p[3]->load()) : StepSeqEngine::maxSteps;
            stepSeqEngines[(size_t) k].setSwitches (s);
        }
    // The engines that all rested free on the same factor and reads move on as a bank; the rest,
    // and every engine otherwise, go through process.
    const uint32_t all = (1u << numStepSeqs) - 1u;
    const uint32_t left = stepSeqsRestFree && readsHeld
                              ? StepSeqEngine::restFreeBank (stepSeqEngines.data(), numStepSeqs, numSamples)
                              : all;
    if (left != 0)
    {
        for (int k = 0; k < numStepSeqs; ++k)
            if ((left >> k) & 1u)
            {
                auto& engine = stepSeqEngines[(size_t) k];
                engine.setTransport (seqTransport);
                engine.commonSpeedFactor = commonSpeed;
                engine.readsHeld = readsHeld;
                engine.process (numSamples);
            }
        stepSeqsRestFree = std::all_of (stepSeqEngines.begin(), stepSeqEngines.end(),
                                        [commonSpeed] (const StepSeqEngine& e) { return e.restsFreeOn (commonSpeed); });
    }
    stepSeqSwitchesGiven = true;
    if (! readsHeld)
    {
        auto& entries = blockBindings.stepSeqEntries;
        paramCache.noteHeld (stepSeqHeld, entries.data(), (int) entries.size(), tables);
        stepSeqCommonSpeed = commonSpeed;
    }
}

void ZelnProcessor::runMono (juce::MidiBuffer& midi) noexcept
{
    monoMoves.clear();
    // With its module out of the rack mono is off too: the keys let go meanwhile would
    // otherwise stay in its list for when the module comes back.
    const bool on = monoSpawned.load() && isOn (blockBindings.monoEnabled);
    const bool wasOn = synth.monophonic;
    synth.monophonic = on;

    // A note the voices no longer hold was stopped from elsewhere: the next key starts a voice.
    if (const int note = monoMode.soundingNote(); note >= 0 && ! synth.holdsKey (monoMode.soundingChannel(), note))
        monoMode.forgetSounding();

    if (! on)
    {
        // The notes mono leaves sounding play on as plain notes.
        const bool keysWereHeld = monoMode.release (midi);
        if (keysWereHeld || wasOn)
            synth.endMonoLine (false);
        monoMode.followPlainKeys (midi);
        return;
    }

    // The knob's range holds the glide where its coefficient is defined, however it is modulated.
    synth.setMonoGlideTime (juce::jlimit (0.0f, 1.0f, entryValue (blockBindings.glideTime)));

    MonoMode::Settings settings;
    settings.glideMode = isOn (blockBindings.glideMode);
    settings.retrigger = isOn (blockBindings.monoRetrigger);
    monoMode.process (midi, settings, monoMoves);
}

void ZelnProcessor::followShapeParameters() noexcept
{
    const auto& b = blockBindings;
    if (b.oscShape != nullptr)
    {
        const int shape = (int) b.oscShape->load (std::memory_order_relaxed);
        if (shape != appliedOscShape.load())
            setOscillatorShape ((BufferOscillator::Shape) shape);
    }

    for (int e = 0; e < 5; ++e)
    {
        if (b.eoShape[(size_t) e] == nullptr || b.eoOctave[(size_t) e] == nullptr)
            continue;
        const int shape = (int) b.eoShape[(size_t) e]->load (std::memory_order_relaxed);
        const int octave = (int) b.eoOctave[(size_t) e]->load (std::memory_order_relaxed);
        if (shape == appliedEoShape[(size_t) e] && octave == appliedEoOctave[(size_t) e])
            continue;

        appliedEoShape[(size_t) e] = shape;
        appliedEoOctave[(size_t) e] = octave;
        for (int v = 0; v < numVoices; ++v)
            if (auto* voice = voices[(size_t) v])
                if (auto* node = voice->extraOsc[(size_t) e])
                {
                    node->shape = shape;
                    node->octave = octave;
                }
    }
}

void ZelnProcessor::runExtraOscillators() noexcept
{
    for (int e = 0; e < 5; ++e)
    {
        const auto& entries = blockBindings.extraOsc[(size_t) e];
        if (entries[0] == nullptr)
            continue;
        // Every value is applied, 0 too: Osc Vol at 0 is -3 dB, not the level it had before.
        const float blend = heldValue (entries[0]);
        const float detune = entryValue (entries[1]), pan = heldValue (entries[2]),
                    amFm = entryValue (entries[3]), mainVol = heldValue (entries[4]);
        for (int v = 0; v < numVoices; ++v)
            if (auto* voice = voices[(size_t) v])
                if (auto* node = voice->extraOsc[(size_t) e])
                {
                    node->level = blend;
                    node->detune = detune;
                    node->pan = pan;
                    node->amFm = amFm;
                    node->mainVol = mainVol;
                }
    }
}

void ZelnProcessor::runMagnets (int numSamples, float fa, float fb) noexcept
{
    // Only this loop sets the voice engines' pause: it runs when the switch moves.
    const bool paused = flags.magnetsPaused;
    if ((int) paused != voicesPausedAs)
    {
        for (int v = 0; v < numVoices; ++v)
            if (auto* engine = magnetEngineOf (v))
                engine->paused = paused;
        voicesPausedAs = (int) paused;
    }

    magnetSpeedFactor = magnetSpeedCurve (rawOf (blockBindings.magSp, 0.5f));
    auto* display = magnetEngineOf (0);

    if (isOn (blockBindings.actionEnabled) && ! paused)
    {
        action.simulate (magnets.data(), numMagnets, rawOf (blockBindings.attraction),
                         rawOf (blockBindings.actionRepulsion), 3.0f * rawOf (blockBindings.actionFriction));
        if (display != nullptr)
        {
            // "actionSmooth" 0 lets an Action source jump by 0.001 per sample, 1 by 0.00001.
            static constexpr float fastestSlew = 0.001f, slewRange = 0.00099f;
            display->actionReach = action.getReach();
            display->actionGain = entryValue (blockBindings.actionDepth);
            display->actionSlew = fastestSlew - slewRange * entryValue (blockBindings.actionSmooth);
        }
    }

    const bool playing = looperPlaying;
    for (int m = 0; m < numMagnets; ++m)
        magnets[(size_t) m].drivenByLooper = playing && looperMagRec[(size_t) m] && magnets[(size_t) m].exists;

    // A pause holds the magnets' own motion; the looper still records and plays.
    if (paused)
    {
        if (display != nullptr)
            runLooper (*display, numSamples, magnetSpeedFactor.load() * fa * fb);
        return;
    }

    // Global readers see the envelopes of the newest voice that has started. A row that holds
    // the voice's values already keeps what is known of it past them.
    for (int i = recentVoiceCount - 1; i >= 0; --i)
    {
        auto* voice = recentVoices[(size_t) i];
        if (voice == nullptr || voice->samplesSinceStart < 1)
            continue;
        // Rows and outputs that each hold one value everywhere, the same, are left as they are.
        if (voice->envCompute != nullptr && voice->envCompute->rowsHoldOutputs (router.heldRows.data()))
            break;
        for (int e = 0; e < 8; ++e)
        {
            const float* values = voice->modBuffers[(size_t) envelopeBuffers[e]].data();
            float* row = router.sourceBuffers[(size_t) envelopeRows[e]].data();
            if (sameBits (values, row, numSamples))
                continue;
            std::copy_n (values, numSamples, row);
            router.heldRows[(size_t) envelopeRows[e]].writtenBelow (numSamples);
        }
        break;
    }

    if (display != nullptr)
    {
        for (int i = 0; i < numGlobalLfos; ++i)
            router.lfoPerVoice[(size_t) i] = isOn (blockBindings.lfoPerVoice[(size_t) i]);
        display->updatePosition (numSamples, isOn (blockBindings.actionEnabled));
        runLooper (*display, numSamples, magnetSpeedFactor.load() * fa * fb);
    }
}

//==============================================================================
static_assert (ZelnProcessor::numWaveFollowers == SynthVoice::maxWaveFollowers);

void ZelnProcessor::requestWaveFollower (int follower, bool run) noexcept
{
    if (! juce::isPositiveAndBelow (follower, numWaveFollowers))
        return;
    // The mark first: the raise publishes it to the block that takes the bit.
    waveFollowerWanted[(size_t) follower] = run;
    waveFollowerRequests.raise (1u << follower);
}

// A start makes the record measure afresh from its neutral middle; a stop leaves the
// record at rest for the next start. Several requests between two blocks end in the last.
void ZelnProcessor::applyWaveFollowerRequests() noexcept
{
    const auto asked = waveFollowerRequests.take();
    if (asked == 0)
        return;

    const WaveFollowerState fresh;      // a record's values before it ever measured
    for (int i = 0; i < numWaveFollowers; ++i)
    {
        if ((asked & (1u << i)) == 0)
            continue;
        auto& w = waveFollowers[(size_t) i];
        const bool run = waveFollowerWanted[(size_t) i].load();
        if (run)
        {
            w.target = fresh.target;
            w.smoothed = fresh.smoothed;
            w.reference = fresh.reference;
            w.minimum = fresh.minimum;
            w.maximum = fresh.maximum;
            w.rampStep = fresh.rampStep;
        }
        else
        {
            w.slot = fresh.slot;
            w.level = fresh.level;
        }
        waveFollowerRunning[(size_t) i] = run;
    }
}

// While followers run, a frame for them every 1/30 s of audio: the rate of the editor's
// tick, counted in samples so that the window being open or closed changes nothing.
void ZelnProcessor::clockFollowerFrames (int numSamples) noexcept
{
    if (! anyWaveFollowerRunning())
    {
        followerFrameCountdown = 0;
        return;
    }
    followerFrameCountdown -= numSamples;
    if (followerFrameCountdown > 0)
        return;
    followerFrameRequest = true;
    const int period = std::max (1, (int) (getSampleRate() / followerRefreshHz));
    followerFrameCountdown = std::max (followerFrameCountdown + period, 1);
}

bool ZelnProcessor::anyWaveFollowerRunning() const noexcept
{
    for (const auto& running : waveFollowerRunning)
        if (running.load())
            return true;
    return false;
}

//==============================================================================
void ZelnProcessor::runWaveFollowers (int numSamples) noexcept
{
    const double sr = getSampleRate();
    for (int i = 0; i < numWaveFollowers; ++i)
    {
        if (! waveFollowerRunning[(size_t) i].load())
            continue;
        auto& w = waveFollowers[(size_t) i];
        const float smooth = entryValue (blockBindings.waveFollower[(size_t) i][0]);
        const float depth = ScaleCurves::heldDepth (entryValue (blockBindings.waveFollower[(size_t) i][1]));
        // A smoothing modulated past 1 would make the step negative and drive the follower away
        // from its target without end: there it holds still.
        const float coef = (1.0f - smooth >= 0.999f || sr <= 0.0)
                               ? 1.0f
                               : std::max (1.0f - smooth, 0.0f) / (float) (sr / followerRefreshHz);

        auto& row = router.sourceBuffers[(size_t) (firstWaveFollowerRow + i)];
        float out = depth * (2.0f * w.smoothed - 1.0f);
        for (int j = 0; j < numSamples; ++j)
        {
            w.smoothed = onePole (w.smoothed.load(), w.target.load(), coef);
            out = depth * (2.0f * w.smoothed - 1.0f);
            row[(size_t) j] = out;
        }
        std::fill (row.begin() + numSamples, row.end(), out);
        router.setSourcePosition (firstWaveFollowerRow + i, out);
    }
}

void ZelnProcessor::runExternalSources (const juce::MidiBuffer& midi) noexcept
{
    constexpr float midiMax = 127.0f;
    constexpr float wheelMax = 16383.0f;

    for (int k = 0; k < numExtSources; ++k)
    {
        auto& source = extSources[(size_t) k];
        const int type = source.type;
        float value = source.value;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            switch (type)
            {
                case 1: case 3: if (m.isNoteOn()) value = (float) m.getVelocity() / midiMax; break;
                case 2: case 4: if (m.isNoteOn()) value = (float) m.getNoteNumber() / midiMax; break;
                case 5:  if (m.isControllerOfType (1)) value = (float) m.getControllerValue() / midiMax; break;
                case 6:  if (m.isChannelPressure()) value = (float) m.getChannelPressureValue() / midiMax; break;
                case 7:  if (m.isPitchWheel()) value = (float) m.getPitchWheelValue() / wheelMax; break;
                case 8:  if (m.isControllerOfType (11)) value = (float) m.getControllerValue() / midiMax; break;
                case 9:  if (m.isControllerOfType (64)) value = (float) m.getControllerValue() / midiMax; break;
                case 10: if (m.isControllerOfType (2)) value = (float) m.getControllerValue() / midiMax; break;
                case 11: if (m.isControllerOfType (74)) value = (float) m.getControllerValue() / midiMax; break;
                default: break;
            }
        }
        source.value = value;

        const float out = ScaleCurves::heldDepth (entryValue (blockBindings.sourceDepth[(size_t) k])) * value;
        router.setSourcePosition (externalRows[k], out);
        externalRowsHeld[(size_t) k].fill (router.sourceBuffers[(size_t) externalRows[k]].data(), 0,
                                           ModulationRouter::sourceBufferSize, out);
    }
}

void ZelnProcessor::publishViewValues() noexcept
{
    const auto& b = blockBindings;
    viewState[5] = currentValue (b.magZoom);
    viewState[6] = currentValue (b.magCenter);

    // Smoothing states in order: centerX, zoomX, warpX, centerY, phaseGlobal, zoomY.
    const ParamCacheEntry* smoothed[] = { b.centerX, b.zoomX, b.warpX, b.centerY, b.phaseGlobal, b.zoomY };
    std::array<uint32_t, 6> targets {};
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = std::bit_cast<uint32_t> (currentValue (smoothed[i]));
    // Once a step left every state as it was, the same targets leave them, and what was
    // published from them, as they are.
    if (viewSmoothingSteady && targets == viewTargetBits)
        return;

    viewZoomX = std::bit_cast<float> (targets[1]);
    viewZoomY = std::bit_cast<float> (targets[5]);
    bool steady = true;
    for (size_t i = 0; i < viewSmoothing.size(); ++i)
    {
        const float before = viewSmoothing[i];
        viewSmoothing[i] = onePole (viewSmoothing[i], std::bit_cast<float> (targets[i]), viewSmoothingStep);
        steady = steady && std::bit_cast<uint32_t> (viewSmoothing[i]) == std::bit_cast<uint32_t> (before);
    }
    viewSmoothingSteady = steady;
    viewTargetBits = targets;

    viewState[0] = viewSmoothing[0];
    viewState[1] = viewSmoothing[3];
    viewState[2] = viewSmoothing[4];
    viewState[3] = viewSmoothing[1];
    viewState[4] = viewSmoothing[2];
}

void ZelnProcessor::applyGainAndDcBlocker (juce::AudioBuffer<float>& buffer, bool silentBefore) noexcept
{
    const int n = buffer.getNumSamples();
    gainRamp.begin (blockBindings.gain != nullptr ? heldValue (blockBindings.gain) : gainRamp.to, n);

    // Silence that the ramp would leave as it is is marked as such, so that the blockers at
    // rest and the guard after them skip it too; clearing writes the zeros it holds.
    if (silentBefore && ! buffer.hasBeenCleared() && OutputStage::rampKeepsSilence (gainRamp.from, gainRamp.to))
        buffer.clear();

    // Silence moves the ramp on all the same: it is a time.
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            gainRamp.apply (buffer.getWritePointer (ch), n);
    gainRamp.advance (n);

    // A cleared buffer holds +0.0 throughout, which leaves a blocker at rest as it is.
    const bool silence = buffer.hasBeenCleared();
    for (int ch = 0; ch < std::min ((int) dcBlockers.size(), buffer.getNumChannels()); ++ch)
        if (! (silence && dcBlockers[(size_t) ch].atRest()))
            dcBlockers[(size_t) ch].process (buffer.getWritePointer (ch), n);
}

namespace
{
// Every audio thread of the process adds to it.
handover::Relaxed<int> silencedInProcess { 0 };
} // namespace

extern "C" __attribute__ ((visibility ("default"))) int zelnSilencedBlocks() noexcept
{
    return silencedInProcess.load();
}

// Nothing that is not finite may reach the host: such a block is silenced and
// the stages that keep state across blocks start again.
void ZelnProcessor::guardNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    // Exponent bits all set: infinite or NaN. Counted over the whole channel so the loop vectorises.
    constexpr uint32_t exponentBits = 0x7f800000u;
    if (buffer.hasBeenCleared())
        return;
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    uint32_t notFinite = 0;
    int ch = 0;
    // Both channels of a stereo block in one loop.
    if (channels >= 2)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        for (int k = 0; k < n; ++k)
            notFinite |= ((std::bit_cast<uint32_t> (left[k]) & exponentBits) == exponentBits ? 1u : 0u)
                         | ((std::bit_cast<uint32_t> (right[k]) & exponentBits) == exponentBits ? 1u : 0u);
        ch = 2;
    }
    for (; ch < channels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int k = 0; k < n; ++k)
            notFinite |= (std::bit_cast<uint32_t> (data[k]) & exponentBits) == exponentBits ? 1u : 0u;
    }
    if (notFinite != 0)
    {
        buffer.clear();
        dcBlockers = {};
        limiter.reset();
        effectsChain.reset();
        nonFiniteBlocks = nonFiniteBlocks.load() + 1;
        silencedInProcess.atomic().fetch_add (1, std::memory_order_relaxed);
    }
}

// Notes begun while Bypass fades the output out are not part of what it fades.
void ZelnProcessor::followUnheardVoices (Hearing hearing) noexcept
{
    static_assert (UnheardVoices::maxSamples >= maxChunk);
    using NewNotes = UnheardVoices::Hearing;
    synth.unheardVoices.follow (fade.silent() || hearing == Hearing::silencedAfterRestore ? NewNotes::silent
                                : hearing == Hearing::bypassed                           ? NewNotes::fadingOut
                                                                                         : NewNotes::heard,
                                fade.length);
}

// The silence after a restore hides the switch to the new state from its first sample, and
// Bypass fades the instance out. Everything runs on unheard behind them, so that a note begun
// meanwhile sounds once they end; it comes in from 0 rather than mid-waveform.
void ZelnProcessor::fadeForHost (juce::AudioBuffer<float>& buffer, Hearing hearing) noexcept
{
    const int numChannels = buffer.getNumChannels(), n = buffer.getNumSamples();
    if (hearing == Hearing::heard)
    {
        // A cleared block stays marked as such; the ramp counts its samples all the same.
        const bool silence = buffer.hasBeenCleared();
        fade.in (silence ? nullptr : buffer.getArrayOfWritePointers(), numChannels, n, silence);
        return;
    }
    if (hearing == Hearing::silencedAfterRestore || fade.silent())
    {
        fade.mute();
        buffer.clear();
    }
    else
        fade.out (buffer.getArrayOfWritePointers(), numChannels, n);
}

void ZelnProcessor::applyBrickwallLimiter (juce::AudioBuffer<float>& buffer) noexcept
{
    // Off, the output is as it comes, and switching on again starts from rest.
    if (! flags.brickwallLimiter)
    {
        limiter.reset();
        return;
    }
    if (buffer.hasBeenCleared())
        limiter.passSilence (buffer.getNumSamples());
    else
        limiter.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
