#include "processor/PluginProcessor.h"
#include "engine/ExtraOscNode.h"
#include "processor/DebugLog.h"
#include "processor/GuardedXml.h"
#include "processor/StoredOrder.h"

#include <cmath>

namespace
{

constexpr int numMagnetBases = 15;
constexpr const char* magnetBases[numMagnetBases] = {
    "magForce", "magSpeed", "magSpeedY", "magUpDown", "magLeftRight", "magPhase", "magSize", "magPolarity",
    "magShape", "magResolution", "magFx", "magUnfold", "magBend", "magDelay", "magFeedback"
};

struct FlagDefault
{
    const char* name;
    float value;
};

constexpr FlagDefault magnetFlagDefaults[] = {
    { "speedLR", 1.0f }, { "speedDU", 0.0f }, { "openLR", 0.0f }, { "openDU", 0.0f },
    { "distortType", 0.0f }, { "anchored", 0.0f }, { "reversed", 0.0f }, { "muted", 0.0f },
    { "parked", 0.0f }, { "dirX", 1.0f }, { "dirY", 1.0f }
};

constexpr const char* copiedMagnetFlags[] = { "speedLR", "speedDU", "openLR", "openDU", "distortType", "anchored", "reversed" };

// Root properties that getFullState rebuilds itself or that older versions left behind.
constexpr const char* transientPrefixes[] = {
    "mag", "mod_", "stepVal_", "lfoSync_", "lfoBeatMult_", "looper", "posMod", "eoShape", "eoOctave", "freeze", "grab_"
};
constexpr const char* transientNames[] = {
    "autoZoomEnabled", "hardWallEnabled", "delayFeedbackLoop", "magnetAddMode", "brickwallLimiter", "reverbBroken",
    "zoomOutRepeat", "vowelSet", "vowelContrast", "idleEnabled", "source1Type", "source2Type", "source3Type",
    "source4Type", "presetName", "presetCategory", "unisonDetune", "unisonSpread", "voiceLimit"
};

constexpr int loopMargin = 64;               // samples kept either side of a trimmed loop
constexpr double fewestLooperZoom = 1.0;     // the looper strip's view: whole recording ...
constexpr double mostLooperZoom = 32.0;      // ... to a thirty-second of it
constexpr float wholeLoopStart = 0.001f;     // loop points this close to the ends save everything
constexpr float wholeLoopEnd = 0.999f;
constexpr int maxTextLength = 256;           // preset name and category
constexpr int maxSpawnIndex = ZelnProcessor::maxSpawnEntries - 1;
constexpr int maxExtSourceType = 11;
constexpr int minOscShape = BufferOscillator::sine;
constexpr int maxOscShape = BufferOscillator::buffer;
constexpr int maxExtraOscShape = ExtraOscNode::shapeMagnetCycle;
constexpr int maxExtraOscOctave = 3;
constexpr float minimumSyncBpm = 20.0f;
constexpr float fallbackSyncBpm = 120.0f;
constexpr double millisecondsPerMinute = 60000.0;
constexpr float rawRoundingTolerance = 1.0e-6f; // of a range: what a normalise/denormalise pair can lose

juce::String magnetId (int magnet, const char* suffix)
{
    return "mag" + juce::String (magnet) + "_" + suffix;
}

juce::String orWord (const juce::String& text, const char* word)
{
    return text.isEmpty() ? juce::String (word) : text;
}

juce::String propertyOr (const juce::ValueTree& tree, const juce::Identifier& key, const char* word)
{
    return tree.hasProperty (key) ? tree.getProperty (key).toString() : juce::String (word);
}

bool loggingOn() noexcept
{
    return DebugLog::masterEnabled.load (std::memory_order_relaxed);
}

bool isTransient (const juce::String& name)
{
    for (auto* prefix : transientPrefixes)
        if (name.startsWith (prefix))
            return true;
    for (auto* exact : transientNames)
        if (name == exact)
            return true;
    return false;
}

// A value that the parameter tree would turn into NaN or infinity is dropped, so the
// parameter falls back to its default the way a missing value does.
void removeNonFiniteValues (juce::ValueTree& state)
{
    static const juce::Identifier valueKey ("value");
    for (auto child : state)
        if (const auto* v = child.getPropertyPointer (valueKey); v != nullptr && ! std::isfinite ((double) *v))
            child.removeProperty (valueKey, nullptr);
}

// Whether a restore of this stored value gives the parameter the value it has now.
bool readsBackAs (const juce::RangedAudioParameter& parameter, const juce::var& stored, float own)
{
    const float given = parameter.convertTo0to1 ((float) (double) stored);
    return given == own || parameter.convertTo0to1 (parameter.convertFrom0to1 (given)) == own;
}

// The parameter tree hears of a parameter only when its raw value changes, and the macros move
// the raw value themselves: a value written equal to what a macro played never reaches the tree,
// and one the tree caught while a macro moved is not the parameter's own. The save stores what
// the host reads; a stored value that reads back as that stays as it is.
void storeHostValues (const juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");
    for (auto child : state)
        if (const auto* id = child.getPropertyPointer (idKey))
            if (const auto* parameter = apvts.getParameter (id->toString()))
            {
                const float own = parameter->getValue();
                const auto* stored = child.getPropertyPointer (valueKey);
                if (stored == nullptr || ! readsBackAs (*parameter, *stored, own))
                    child.setProperty (valueKey, (double) parameter->convertFrom0to1 (own), nullptr);
            }
}

} // namespace

//==============================================================================
void ZelnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = getFullState();

    if (loggingOn())
        DebugLog::log ("statedbg", "SAVE spawnOrder=" + propertyOr (state, "spawnOrder", "MISSING")
                                       + " spawnExtraIdx=" + propertyOr (state, "spawnExtraIdx", "MISSING")
                                       + " editorOpen=" + juce::String (editorOpen.load() ? 1 : 0));

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZelnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only a well-formed "PARAMETERS" document reaches the restore; anything else changes nothing.
    if (sizeInBytes <= 0)
        return;
    const auto xml = GuardedXml::parseBinary (data, (size_t) sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (loggingOn())
        DebugLog::log ("statedbg", "RESTORE spawnOrder=" + propertyOr (tree, "spawnOrder", "MISSING")
                                       + " spawnExtraIdx=" + propertyOr (tree, "spawnExtraIdx", "MISSING"));

    restoreFromState (tree);
    restorePending.store (true, std::memory_order_seq_cst);
}

//==============================================================================
juce::ValueTree ZelnProcessor::getFullState()
{
    auto state = apvts.copyState();
    storeHostValues (apvts, state);

    // An existing magnet saves what it plays, the magnet macros' moves with it; its record moves on its own.
    for (int i = 0; i < numMagnets; ++i)
    {
        const auto& magnet = magnets[(size_t) i];
        if (! magnet.exists)
            continue;
        for (auto* base : magnetBases)
        {
            const auto id = base + juce::String (i);
            if (auto* rawValue = apvts.getRawParameterValue (id))
                StateRestore::setParamValue (state, id, rawValue->load());
        }
        StateRestore::setParamValue (state, magnetId (i, "posX"), magnet.x.load());
        StateRestore::setParamValue (state, magnetId (i, "posY"), magnet.y.load());
        StateRestore::setParamValue (state, magnetId (i, "dirX"), magnet.dirX.load());
        StateRestore::setParamValue (state, magnetId (i, "dirY"), magnet.dirY.load());
    }

    // "freezeActive" goes too: the freeze keys are written again below, and keeping one of
    // them in its old place would reorder the keys of a state that is saved a second time.
    for (int p = state.getNumProperties(); --p >= 0;)
    {
        const auto name = state.getPropertyName (p);
        if (isTransient (name.toString()))
            state.removeProperty (name, nullptr);
    }
    for (int c = state.getNumChildren(); --c >= 0;)
        if (state.getChild (c).hasType ("MotionCapture"))
            state.removeChild (c, nullptr);

    stripInactiveMagnetState (state);

    if (loggingOn())
        DebugLog::log ("statedbg", "GETFULLSTATE apvtsOrder=" + orWord (state.getProperty ("spawnOrder").toString(), "EMPTY")
                                       + " procOrder=" + orWord (spawnOrderText, "EMPTY")
                                       + " procExtraIdx=" + orWord (spawnExtraIdxText, "EMPTY")
                                       + " procCount=" + juce::String (spawnCount));

    matchRackToPresence();
    state.setProperty ("spawnOrder", spawnOrderText, nullptr);
    state.setProperty ("spawnExtraIdx", spawnExtraIdxText, nullptr);
    state.setProperty ("looperStripZoom", (double) looperStripZoom, nullptr);
    state.setProperty ("looperStripZoomCenter", (double) looperStripZoomCenter, nullptr);

    saveLooper (state);
    saveVoiceSettings (state);
    saveGrabs (state);

    // Until the freeze engine has taken a restored record, that record is the freeze state,
    // with the switch as it stands now: a click since the restore has the last word.
    if (pendingFreeze.atomic().load (std::memory_order_acquire))
        StateRestore::writeFreeze (state, pendingFreezeRecord, effectsChain.getFreeze().active.load());
    else
    {
        FreezeRecord frozen;
        effectsChain.getFreeze().saveState (frozen);
        StateRestore::writeFreeze (state, frozen, frozen.active);
    }

    for (int slot = 0; slot < ModulationRouter::numTargets; ++slot)
    {
        const auto* table = router.getMappings (slot);
        for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
        {
            const auto m = table->get (k);
            if (! m.active)
                continue;
            const auto key = "mod_" + juce::String (slot) + "_" + juce::String (k);
            state.setProperty (key + "_src", m.source, nullptr);
            state.setProperty (key + "_amt", (double) m.amount, nullptr);
        }
    }

    for (int i = 0; i < numMagnets; ++i)
        for (int k = 0; k < MagPosModData::numSlots; ++k)
        {
            const auto& slot = magPosMods[(size_t) i].slots[k];
            if (! slot.active)
                continue;
            const auto key = "posMod" + juce::String (i) + "_" + juce::String (k) + "_";
            state.setProperty (key + "active", true, nullptr);
            state.setProperty (key + "src", slot.source.load(), nullptr);
            state.setProperty (key + "startX", (double) slot.startX.load(), nullptr);
            state.setProperty (key + "startY", (double) slot.startY.load(), nullptr);
            state.setProperty (key + "endX", (double) slot.endX.load(), nullptr);
            state.setProperty (key + "endY", (double) slot.endY.load(), nullptr);
        }

    if (auto xml = state.createXml())
    {
        magnetRecorder.saveToXml (*xml);
        state = juce::ValueTree::fromXml (*xml);
    }

    if (auto* display = synth.getSynthVoice (0))
        for (int i = 0; i < SynthVoice::numExtraOscs; ++i)
            if (const auto* node = display->extraOsc[(size_t) i])
            {
                state.setProperty ("eoShape" + juce::String (i), node->shape.load(), nullptr);
                state.setProperty ("eoOctave" + juce::String (i), node->octave.load(), nullptr);
            }

    if (presetName.isNotEmpty())
        state.setProperty ("presetName", presetName, nullptr);
    if (presetCategory.isNotEmpty())
        state.setProperty ("presetCategory", presetCategory, nullptr);

    return state;
}

void ZelnProcessor::saveLooper (juce::ValueTree& state)
{
    // The block loop may be recording while this runs: the count and head come from one
    // word, the rings are copied before anything is written, and whatever the block loop
    // recorded over during the copy is left out. The save never waits for a block.
    // A forgetting first: the block loop lowers it only once the recording is cleared.
    if ((looperRequests.peek() & looperRequestForget) != 0)
        return;
    const auto before = looperExtent.atomic().load (std::memory_order_acquire);
    const bool playing = looperPlaying.load() || apvts.getRawParameterValue ("looperPlaying")->load() > 0.5f;
    const bool captured = looperCaptured.atomic().load (std::memory_order_acquire);
    if ((int) before.samplesRecorded < 1 || ! (playing || captured))
        return;

    auto span = looperSaveSpan (before);
    std::array<bool, numMagnets> exists {};
    int numSaved = 0;
    for (int i = 0; i < numMagnets; ++i)
        numSaved += (exists[(size_t) i] = magnets[(size_t) i].exists) ? 1 : 0;

    const auto copied = copyLooperRings (span, exists, numSaved);
    const int drop = looperDroppedDuringCopy (span, before);
    span.first += drop;
    span.count -= drop;
    if (! span.whole)
        span.trimStart += drop;
    if (span.count < 2 || (! span.whole && span.trimStart >= span.trimEnd))
        return;

    writeLooperExtent (state, span, drop == 0);

    // Two rows per existing magnet, x then y, each with the dropped samples first.
    const auto rowLength = (size_t) (span.count + drop);
    const float* row = copied.data();
    for (int i = 0; i < numMagnets; ++i)
    {
        if (! exists[(size_t) i])
            continue;
        state.setProperty ("looperX" + juce::String (i), StateRestore::encodeFloats (row + drop, (size_t) span.count), nullptr);
        row += rowLength;
        state.setProperty ("looperY" + juce::String (i), StateRestore::encodeFloats (row + drop, (size_t) span.count), nullptr);
        row += rowLength;
    }

    for (int i = 0; i < numMagnets; ++i)
    {
        if (! exists[(size_t) i])
            continue;
        state.setProperty ("looperRecSpeed" + juce::String (i), (double) looperRecSpeed[(size_t) i].load(), nullptr);
        if (looperMagRec[(size_t) i])
            state.setProperty ("looperMagRec" + juce::String (i), true, nullptr);
    }
}

int ZelnProcessor::LooperSaveSpan::ringIndex (int k) const noexcept
{
    return StateRestore::wrapIndex ((int64_t) oldest + first + k, looperCapacity);
}

// The stretch of the recording a save keeps: the loop with a margin either side, or all of it.
ZelnProcessor::LooperSaveSpan ZelnProcessor::looperSaveSpan (const LooperExtent& before) const noexcept
{
    LooperSaveSpan span;
    span.recorded = (int) before.samplesRecorded;
    // The parameters, not the block loop's copies: a host may save before any block has run.
    const float loopStart = apvts.getRawParameterValue ("looperLoopStart")->load();
    const float loopEnd = apvts.getRawParameterValue ("looperLoopEnd")->load();

    const int cap = juce::jmin (span.recorded, looperCapacity);
    const int last = cap - 1;
    span.loopStart = (int) ((float) last * loopStart);
    span.loopEnd = (int) ((float) last * loopEnd);
    span.trimStart = juce::jmax (span.loopStart, loopMargin) - loopMargin;
    span.trimEnd = juce::jmin (span.loopEnd + loopMargin, last);
    span.writeHead = (int) before.writeHead;
    // While recording, the recording so far ends at the write head, where a capture would freeze it.
    span.frozenHead = looperRecording.load() ? span.writeHead : looperFrozenWriteHead.load();

    // A loop end before its start has no trimmed region; the whole recording is kept.
    span.whole = span.trimEnd - span.trimStart + 1 >= cap || span.loopEnd < span.loopStart
                 || (loopStart <= wholeLoopStart && loopEnd >= wholeLoopEnd);

    // The capture's oldest sample sits cap samples before the frozen head. Saving from
    // there keeps a recording that wrapped the ring in playing order.
    span.oldest = StateRestore::wrapIndex ((int64_t) span.frozenHead - cap, looperCapacity);
    span.first = span.whole ? 0 : span.trimStart;
    span.count = span.whole ? cap : span.trimEnd - span.trimStart + 1;
    return span;
}

// Two rows per existing magnet (x, y), in the order they are written.
std::vector<float> ZelnProcessor::copyLooperRings (const LooperSaveSpan& span, const std::array<bool, numMagnets>& exists,
                                                   int numSaved) const
{
    std::vector<float> copied ((size_t) (2 * numSaved) * (size_t) span.count);
    auto* row = copied.data();
    for (int i = 0; i < numMagnets; ++i)
        if (exists[(size_t) i])
            for (const auto* ring : { &looperX, &looperY })
            {
                const float* base = ring->data() + (size_t) i * looperCapacity;
                for (int k = 0; k < span.count; ++k)
                    row[k] = handover::loadElement (base[span.ringIndex (k)]);
                row += span.count;
            }
    return copied;
}

// Samples recorded during the copy went in from the write head on, over the oldest
// part of the ring. A copied sample there may be new, so it is dropped together with
// every older one: what is saved is a stretch of the recording as it stood.
int ZelnProcessor::looperDroppedDuringCopy (const LooperSaveSpan& span, const LooperExtent& before) const noexcept
{
    const auto after = looperExtent.atomic().load (std::memory_order_acquire);
    const auto written = (int64_t) ((after.recordedTotal - before.recordedTotal) & LooperExtent::totalMask);
    for (int k = span.count; --k >= 0 && written > 0;)
        if (written >= looperCapacity
            || StateRestore::wrapIndex ((int64_t) span.ringIndex (k) - span.writeHead, looperCapacity) < written)
            return k + 1;
    return 0;
}

// The saved recording's length and heads; a trimmed loop also moves its loop points.
void ZelnProcessor::writeLooperExtent (juce::ValueTree& state, const LooperSaveSpan& span, bool nothingDropped) const
{
    if (span.whole && span.oldest == 0 && nothingDropped)
    {
        state.setProperty ("looperSamplesRecorded", span.recorded, nullptr);
        state.setProperty ("looperWriteHead", span.writeHead, nullptr);
        state.setProperty ("looperFrozenWriteHead", span.frozenHead, nullptr);
    }
    else if (span.whole)
    {
        const int start = span.ringIndex (0);
        state.setProperty ("looperSamplesRecorded", span.count, nullptr);
        state.setProperty ("looperWriteHead", StateRestore::wrapIndex ((int64_t) span.writeHead - start, looperCapacity), nullptr);
        state.setProperty ("looperFrozenWriteHead", StateRestore::wrapIndex ((int64_t) span.frozenHead - start, looperCapacity), nullptr);
    }
    else
    {
        state.setProperty ("looperSamplesRecorded", span.count, nullptr);
        state.setProperty ("looperWriteHead", span.count, nullptr);
        state.setProperty ("looperFrozenWriteHead", span.count, nullptr);
        const auto length = (float) (span.trimEnd - span.trimStart);
        for (auto child : state)
        {
            const auto id = child.getProperty ("id").toString();
            if (id == "looperLoopStart")
                child.setProperty ("value", (double) ((float) juce::jmax (span.loopStart - span.trimStart, 0) / length), nullptr);
            else if (id == "looperLoopEnd")
                child.setProperty ("value", (double) ((float) (span.loopEnd - span.trimStart) / length), nullptr);
        }
    }
}

//==============================================================================
void ZelnProcessor::requestEngineReset() noexcept
{
    // Silent first, so that the block which carries out the resets plays nothing.
    silentBlocks = restoreSilentBlocks;

    // A loop that a restore parked for the next block goes with the freeze it would have filled.
    // Dropped before the reset is asked for: a block that takes it nonetheless meets that reset
    // at the latest in the block after.
    pendingFreeze.atomic().store (false, std::memory_order_release);

    // Voices, effects, LFOs and the mono keys belong to the audio thread; it resets them at its next block.
    synth.requestAllVoicesReset();
    restoreRequests.raise (restoreResetEffects | restoreResetLfos | restoreResetMono);

    router.clearAllMappings();
    // A slot stops counting before its fields change, so no block reads half a slot.
    for (auto& record : magPosMods)
        for (auto& slot : record.slots)
            slot.clear();
    paramCache.deactivateAll();
}

void ZelnProcessor::restoreFromState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return;

    const BulkSet bulkSet (*this);
    stopForRestore();
    restoringState = true;

    auto state = tree; // shares the caller's data, as the parameter tree will
    removeNonFiniteValues (state);
    const auto stored = collectStoredValues (state);
    apvts.replaceState (state);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! state.getChildWithProperty ("id", ranged->paramID).isValid())
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    keepStoredValues (stored);

    restoreMagnetRecords();
    restoreSpawnOrder (state);

    restoreLooperView (state);

    restoreLooper (state);
    restoreVoiceSettings (state);

    // Decoded here, applied by the block loop after the reset asked for above, once the
    // freeze buffers exist: the audio thread neither decodes nor allocates. The switch is
    // set at once, for the button and for a click before the next block, which the block
    // loop's later taking of the loop leaves standing.
    StateRestore::readFreeze (state, pendingFreezeRecord);
    pendingFreeze.atomic().store (true, std::memory_order_release);
    effectsChain.getFreeze().active = pendingFreezeRecord.active;

    restoreMappings (state);
    restoreGrabs (state);
    restoreSequencersAndSources();
    restorePositionSlots (state);
    restoreMotionCaptures (state);
    restoreExtraOscShapes();

    presetName = state.getProperty ("presetName").toString().substring (0, maxTextLength);
    presetCategory = state.getProperty ("presetCategory").toString().substring (0, maxTextLength);

    setOscillatorShape ((BufferOscillator::Shape) juce::jlimit (minOscShape, maxOscShape, (int) storedRaw ("oscShape")));
}

// Nothing the audio thread or a gesture holds may outlast the state it belonged to.
void ZelnProcessor::stopForRestore()
{
    router.exitAssignMode();
    looperPlaying = false;
    looperRecording = false;
    // A capture or a forgetting asked for under the old state would act on the restored loop.
    looperRequests.take();

    requestEngineReset();
    for (auto& magnet : magnets)
        magnet.drivenByLooper = false;
}

float ZelnProcessor::storedRaw (const juce::String& id) const
{
    const auto* p = apvts.getRawParameterValue (id);
    return p != nullptr ? p->load() : 0.0f;
}

// The magnet records the block loop and the editor share, from the restored parameters.
void ZelnProcessor::restoreMagnetRecords()
{
    for (int i = 0; i < numMagnets; ++i)
    {
        auto& magnet = magnets[(size_t) i];
        auto on = [&] (const char* name) { return storedRaw (magnetId (i, name)) > 0.5f; };
        magnet.exists = on ("exists");
        magnet.x = storedRaw (magnetId (i, "posX"));
        magnet.y = storedRaw (magnetId (i, "posY"));
        magnet.speedLR = on ("speedLR");
        magnet.speedDU = on ("speedDU");
        magnet.openLR = on ("openLR");
        magnet.openDU = on ("openDU");
        magnet.fxType = (int32_t) storedRaw (magnetId (i, "distortType"));
        magnet.anchored = on ("anchored");
        magnet.reversed = on ("reversed");
        magnet.muted = on ("muted");
        magnet.parked = on ("parked");
        magnet.group = (int32_t) storedRaw (magnetId (i, "cluster"));
        magnet.speedOfs = 0.0f;
        magnet.speedYOfs = 0.0f;
        magnet.velX = 0.0f;
        magnet.velY = 0.0f;
        magnet.dirX = storedRaw (magnetId (i, "dirX"));
        magnet.dirY = storedRaw (magnetId (i, "dirY"));
    }
}

void ZelnProcessor::restoreSequencersAndSources()
{
    for (int s = 0; s < numStepSeqs; ++s)
        for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
            stepSeqEngines[(size_t) s].setStepValue (k, storedRaw ("stepVal" + juce::String (s) + "_" + juce::String (k)));

    for (int i = 0; i < numGlobalLfos; ++i)
        lfoBeatMult[(size_t) i] = storedRaw ("lfoBeatMult" + juce::String (i));
    restoreRequests.raise (restoreLfoSync);

    for (int i = 0; i < numExtSources; ++i)
        extSources[(size_t) i].type = juce::jlimit (0, maxExtSourceType, (int) storedRaw ("sourceType" + juce::String (i + 1)));
}

void ZelnProcessor::restorePositionSlots (const juce::ValueTree& state)
{
    for (int i = 0; i < numMagnets; ++i)
        for (int k = 0; k < MagPosModData::numSlots; ++k)
        {
            const auto key = "posMod" + juce::String (i) + "_" + juce::String (k) + "_";
            if (! state.hasProperty (key + "active"))
                continue;
            const int source = StateRestore::readInt (state, key + "src", -1);
            // A source the router does not have would index past its buffers.
            const bool valid = ModulationRouter::isSource (source);
            auto position = [&] (const char* name)
            {
                return juce::jlimit (0.0f, 1.0f, (float) StateRestore::readFinite (state, key + name, 0.0));
            };
            magPosMods[(size_t) i].slots[k].fill (valid && StateRestore::readBool (state, key + "active", false),
                                                  valid ? source : -1, position ("startX"), position ("startY"),
                                                  position ("endX"), position ("endY"));
        }
}

void ZelnProcessor::restoreMotionCaptures (const juce::ValueTree& state)
{
    // Only the attributes the recorder reads, of "MotionCapture" children only: a deep tree is
    // never walked, and the other attributes of an element, each copied with a search through
    // those before it, would cost the square of their number.
    juce::XmlElement captures ("PARAMETERS");
    for (const auto& child : state)
    {
        if (! child.hasType ("MotionCapture"))
            continue;
        auto* e = captures.createNewChildElement ("MotionCapture");
        for (const auto* name : MagnetRecorder::storedAttributes)
            if (const auto* value = child.getPropertyPointer (name))
                e->setAttribute (name, value->toString());
    }
    magnetRecorder.loadFromXml (captures);
}

void ZelnProcessor::restoreExtraOscShapes()
{
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = synth.getSynthVoice (v))
            for (int i = 0; i < SynthVoice::numExtraOscs; ++i)
                if (auto* node = voice->extraOsc[(size_t) i])
                {
                    node->shape = juce::jlimit (0, maxExtraOscShape, (int) storedRaw ("eoShape" + juce::String (i)));
                    node->octave = juce::jlimit (-maxExtraOscOctave, maxExtraOscOctave,
                                                 (int) storedRaw ("eoOctave" + juce::String (i)));
                }
}

std::vector<ZelnProcessor::StoredValue> ZelnProcessor::collectStoredValues (const juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");
    std::vector<StoredValue> stored;
    for (const auto& child : state)
        if (const auto* value = child.getPropertyPointer (valueKey))
            if (auto* parameter = apvts.getParameter (child.getProperty (idKey).toString()))
                stored.push_back ({ parameter, child, *value });
    return stored;
}

void ZelnProcessor::keepStoredValues (const std::vector<StoredValue>& stored)
{
    // The parameter keeps its value normalised, and a skewed range does not bring every
    // float back unchanged; the stored value itself stays the raw value and the text in
    // the tree, so a restored state saves the same text again.
    static const juce::Identifier valueKey ("value");
    for (const auto& entry : stored)
    {
        const auto& range = entry.parameter->getNormalisableRange();
        auto* rawValue = apvts.getRawParameterValue (entry.parameter->paramID);
        const auto v = (float) (double) entry.value;
        const auto tolerance = rawRoundingTolerance * (range.end - range.start);
        if (range.interval == 0.0f && v >= range.start && v <= range.end && std::abs (rawValue->load() - v) <= tolerance)
        {
            rawValue->store (v);
            auto child = entry.child;
            child.setProperty (valueKey, entry.value, nullptr);
        }
    }
}

void ZelnProcessor::restoreSpawnOrder (juce::ValueTree& state)
{
    const auto order = state.getProperty ("spawnOrder").toString();
    const auto extra = state.getProperty ("spawnExtraIdx").toString();

    if (loggingOn())
        DebugLog::log ("statedbg", "RESTORE_SPAWN orderStr=" + orWord (order, "EMPTY") + " extraStr="
                                       + orWord (extra, "EMPTY") + " prevProcOrder=" + orWord (spawnOrderText, "EMPTY"));

    // The restored order replaces the rack whole: an empty one leaves an empty rack.
    takeSpawnOrder (order, extra);
    state.setProperty ("spawnOrder", spawnOrderText, nullptr);
    state.setProperty ("spawnExtraIdx", spawnExtraIdxText, nullptr);
    matchPresenceToRack();
}

void ZelnProcessor::takeSpawnOrder (const juce::String& order, const juce::String& extra)
{
    spawnOrderText = order;
    spawnExtraIdxText = extra;
    // The processor keeps the first entries; the rack's sound takes every one.
    const auto entries = StoredOrder::read (order, extra, maxSpawnEntries);
    spawnCount = (int) entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        spawnCodes[i] = entries[i].code;
        spawnIndices[i] = juce::jlimit (0, maxSpawnIndex, entries[i].index);
    }
    setRackSound (RackSound::fromText (order, extra));
}

// The strip's zoom and the centre of its view, a fraction of the recording.
void ZelnProcessor::restoreLooperView (const juce::ValueTree& state)
{
    looperStripZoom = (float) juce::jlimit (fewestLooperZoom, mostLooperZoom,
                                            StateRestore::readFinite (state, "looperStripZoom", 1.0));
    looperStripZoomCenter = (float) juce::jlimit (0.0, 1.0,
                                                  StateRestore::readFinite (state, "looperStripZoomCenter", 0.5));
}

void ZelnProcessor::restoreLooper (const juce::ValueTree& state)
{
    const int n = StateRestore::readInt (state, "looperSamplesRecorded", 0);
    looperPhase.fill (0.0);
    looperMagDirection.fill (1);

    if (n < 1 || n > looperCapacity)
    {
        // Without a loop the looper is as a fresh instance has it: the looper module, when the
        // rack has one, starts the recording.
        clearLooperRecording();
        return;
    }

    // Heads are ring indices; any stored value is taken modulo the ring.
    setLooperExtent (n, StateRestore::readInt (state, "looperWriteHead", 0));
    looperFrozenWriteHead = StateRestore::wrapIndex (StateRestore::readInt (state, "looperFrozenWriteHead", 0), looperCapacity);

    std::vector<float> decoded;
    for (int i = 0; i < numMagnets; ++i)
    {
        auto copyRing = [&] (const juce::String& key, ZeroedFloats& ring)
        {
            const auto* text = state.getPropertyPointer (key);
            if (text == nullptr || StateRestore::decodeFloats (text->toString(), n, n, decoded) != n)
                return;
            // Playback hands these to the magnets and the strip draws them: positions only.
            StateRestore::keepPositions (decoded.data(), decoded.size());
            std::copy (decoded.begin(), decoded.end(), ring.begin() + (ptrdiff_t) i * looperCapacity);
        };
        copyRing ("looperX" + juce::String (i), looperX);
        copyRing ("looperY" + juce::String (i), looperY);

        const juce::Identifier speedKey ("looperRecSpeed" + juce::String (i));
        if (state.hasProperty (speedKey))
            looperRecSpeed[(size_t) i] = StateRestore::readFiniteFloat (state, speedKey, 0.0f);
        looperMagRec[(size_t) i] = StateRestore::readBool (state, "looperMagRec" + juce::String (i), false);
    }

    looperCaptured.atomic().store (true, std::memory_order_seq_cst);
    looperPlaying = true;
    looperRecording = false;
    if (auto* playingParam = apvts.getParameter ("looperPlaying"))
        playingParam->setValueNotifyingHost (1.0f);
}

void ZelnProcessor::saveVoiceSettings (juce::ValueTree& state) const
{
    state.setProperty ("unisonDetune", (double) synth.unisonDetune.load(), nullptr);
    state.setProperty ("unisonSpread", (double) synth.unisonSpread.load(), nullptr);
    state.setProperty ("voiceLimit", voiceLimit.load(), nullptr);
}

// The Voices module's Detune and Spread and the Settings panel's voice count, which no parameter
// holds. A state saved before they were stored plays them as they were then: 0, 0 and every voice.
void ZelnProcessor::restoreVoiceSettings (const juce::ValueTree& state)
{
    auto unit = [&state] (const char* key)
    { return (float) juce::jlimit (0.0, 1.0, StateRestore::readFinite (state, key, 0.0)); };
    synth.unisonDetune = unit ("unisonDetune");
    synth.unisonSpread = unit ("unisonSpread");
    const double limit = StateRestore::readFinite (state, "voiceLimit", Synth::maxVoices);
    voiceLimit = (int) std::lround (juce::jlimit ((double) fewestVoiceLimit, (double) Synth::maxVoices, limit));
}

void ZelnProcessor::setLooperExtent (int samplesRecorded, int writeHead) noexcept
{
    auto extent = looperExtent.load();
    extent.samplesRecorded = (uint64_t) juce::jlimit (0, looperCapacity, samplesRecorded);
    extent.writeHead = (uint64_t) StateRestore::wrapIndex (writeHead, looperCapacity);
    looperExtent.atomic().store (extent, std::memory_order_release);
}

void ZelnProcessor::restoreMappings (const juce::ValueTree& state)
{
    // One pass over the properties: a state full of other keys costs no more than reading them once.
    struct Stored
    {
        int source = -1;
        bool hasSource = false;
        double amount = 1.0;
    };
    std::vector<Stored> stored ((size_t) ModulationRouter::numTargets * ModulationRouter::mappingsPerTarget);

    for (int p = 0; p < state.getNumProperties(); ++p)
    {
        const auto name = state.getPropertyName (p);
        int slot = 0, k = 0;
        const auto kind = StateRestore::parseModKey (name.toString(), slot, k);
        if (kind == StateRestore::ModKey::none)
            continue;
        auto& entry = stored[(size_t) (slot * ModulationRouter::mappingsPerTarget + k)];
        if (kind == StateRestore::ModKey::source)
        {
            entry.hasSource = true;
            entry.source = StateRestore::readInt (state, name, -1);
        }
        else
        {
            // Kept as a float: a double beyond its range is no more usable than infinity. One the
            // editor could not have set is held to what it can: summed with others, a huge one
            // sends the target past any value.
            const auto amount = (double) state.getProperty (name);
            entry.amount = StateRestore::fitsFloat (amount)
                             ? juce::jlimit (-(double) ModulationRouter::maxAmount, (double) ModulationRouter::maxAmount, amount)
                             : std::numeric_limits<double>::quiet_NaN();
        }
    }

    for (int slot = 0; slot < ModulationRouter::numTargets; ++slot)
    {
        router.clearMappingsForParam (slot);
        for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
        {
            const auto& entry = stored[(size_t) (slot * ModulationRouter::mappingsPerTarget + k)];
            // A non-finite amount would poison every read of the slot; the mapping is dropped.
            if (entry.hasSource && entry.source >= 0 && std::isfinite (entry.amount))
                router.addMapping (entry.source, slot, (float) entry.amount);
        }
    }
}

//==============================================================================
void ZelnProcessor::stripInactiveMagnetState (juce::ValueTree& state) const
{
    for (int i = 0; i < numMagnets; ++i)
    {
        // The block loop copies "exists" into the record only at its next block; until then
        // the parameter already tells that the magnet is there.
        const auto* existsParam = apvts.getRawParameterValue (magnetId (i, "exists"));
        if (magnets[(size_t) i].exists || (existsParam != nullptr && existsParam->load() > 0.5f))
            continue;

        state.removeProperty (magnetId (i, "exists"), nullptr);
        state.removeProperty (magnetId (i, "x"), nullptr);
        state.removeProperty (magnetId (i, "y"), nullptr);

        for (auto* base : magnetBases)
        {
            const auto id = base + juce::String (i);
            if (auto* parameter = apvts.getParameter (id))
            {
                const auto def = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
                StateRestore::setParamValue (state, id, parameter->getNormalisableRange().convertFrom0to1 (def));
            }
        }
    }
}

void ZelnProcessor::writeParameterRaw (juce::RangedAudioParameter& parameter, float normalised)
{
    if (auto* rawValue = apvts.getRawParameterValue (parameter.paramID))
        rawValue->store (parameter.getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void ZelnProcessor::resetMagnetParams (int i)
{
    if (i < 0 || i >= numMagnets)
        return;

    auto& magnet = magnets[(size_t) i];
    if (loggingOn())
        DebugLog::log ("statedbg", "RESET_MAGNET m=" + juce::String (i) + " clusterBefore=" + juce::String (magnet.group.load()));

    for (auto* base : magnetBases)
        if (auto* parameter = apvts.getParameter (base + juce::String (i)))
        {
            const auto def = parameter->getDefaultValue();
            writeParameterRaw (*parameter, def);
            parameter->setValueNotifyingHost (def);
        }

    auto setDenormalised = [this, i] (const char* flag, float value)
    {
        if (auto* parameter = apvts.getParameter (magnetId (i, flag)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    for (const auto& flag : magnetFlagDefaults)
        setDenormalised (flag.name, flag.value);
    setDenormalised ("cluster", -1.0f);

    if (loggingOn())
        DebugLog::log ("statedbg", "RESET_MAGNET_POST m=" + juce::String (i) + " apvtsCluster="
                                       + juce::String (apvts.getRawParameterValue (magnetId (i, "cluster"))->load()));

    magnet.group = -1;
    magnet.openLR = false;
    magnet.openDU = false;
    magnet.speedDU = false;
    magnet.speedLR = true;
    magnet.muted = false;
    magnet.anchored = false;
    magnet.reversed = false;
    magnet.parked = false;
    for (auto& slot : magPosMods[(size_t) i].slots)
        slot.clear();
}

void ZelnProcessor::copyMagnetParams (int from, int to)
{
    if (from < 0 || from >= numMagnets || to < 0 || to >= numMagnets)
        return;

    auto copyOne = [this] (const juce::String& fromId, const juce::String& toId)
    {
        auto* source = apvts.getParameter (fromId);
        auto* destination = apvts.getParameter (toId);
        if (source == nullptr || destination == nullptr)
            return;
        const auto v = source->getValue();
        writeParameterRaw (*destination, v);
        destination->setValueNotifyingHost (v);
    };

    for (auto* base : magnetBases)
        copyOne (base + juce::String (from), base + juce::String (to));
    for (auto* flag : copiedMagnetFlags)
        copyOne (magnetId (from, flag), magnetId (to, flag));

    auto& source = magPosMods[(size_t) from];
    auto& destination = magPosMods[(size_t) to];
    // The audio thread may read the target's slots meanwhile: each is inactive while its points change.
    for (int k = 0; k < MagPosModData::numSlots; ++k)
    {
        const auto& original = source.slots[k];
        destination.slots[k].fill (original.active, original.source, original.startX, original.startY, original.endX,
                                   original.endY);
    }
}

void ZelnProcessor::setOscillatorShape (BufferOscillator::Shape shape)
{
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = synth.getSynthVoice (v); voice != nullptr && voice->oscNode != nullptr && voice->subOsc != nullptr)
            voice->setOscillatorShape (shape, &flags.subFullQuality);
    appliedOscShape = (int) shape;
}

//==============================================================================
void ZelnProcessor::applyRestoreRequests() noexcept
{
    if (restoreRequests.peek() == 0)
        return;

    const auto taken = restoreRequests.take();
    if ((taken & restoreResetEffects) != 0)
    {
        effectsChain.reset();
        limiter.reset();   // the restored sound starts at full gain, not under the last one's peaks
        dcBlockers = {};   // nor with the low end of the last one decaying through the blockers
    }
    if ((taken & restoreResetLfos) != 0)
        for (auto& lfo : globalLfos)
            lfo.reset();
    if ((taken & restoreResetMono) != 0)
    {
        monoMode.forgetSounding();
        synth.endMonoLine (true);
    }
    if ((taken & restoreLfoSync) != 0)
        for (int i = 0; i < numGlobalLfos; ++i)
            syncLfoToBeats (i, lfoBeatMult[(size_t) i].load());
}

void ZelnProcessor::syncLfoToBeats (int lfo, float beats) noexcept
{
    // The LFOs follow the host's tempo from here; the period is where they start.
    const float bpm = hostBpm >= minimumSyncBpm ? hostBpm.load() : fallbackSyncBpm;
    const double periodMs = beats <= 0.0f ? 0.0 : millisecondsPerMinute / bpm * beats;
    syncedLfoBeats[(size_t) lfo] = beats;
    globalLfos[(size_t) lfo].setBeatSync (beats, periodMs);
    for (int v = 0; v < numVoices; ++v)
        if (auto* voice = voices[(size_t) v])
            voice->voiceLfos[(size_t) lfo].setBeatSync (beats, periodMs);
}
