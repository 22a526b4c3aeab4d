#include "engine/Synth.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <bit>

namespace
{
constexpr VoiceLayer makeLayer (int32_t panSide, int32_t octave1, int32_t octave2, int32_t subLayer = 0) noexcept
{
    VoiceLayer layer;
    layer.panSide = panSide;
    layer.octave1 = octave1;
    layer.octave2 = octave2;
    layer.subLayer = subLayer;
    return layer;
}

constexpr VoiceLayer panLeft = makeLayer (VoiceLayer::left, 0, 0);
constexpr VoiceLayer panRight = makeLayer (VoiceLayer::right, 0, 0);
constexpr VoiceLayer octave1Centre = makeLayer (0, VoiceLayer::centre, 0);
constexpr VoiceLayer octave1Left = makeLayer (0, VoiceLayer::left, 0);
constexpr VoiceLayer octave1Right = makeLayer (0, VoiceLayer::right, 0);
constexpr VoiceLayer octave2Centre = makeLayer (0, 0, VoiceLayer::centre);
constexpr VoiceLayer octave2Left = makeLayer (0, 0, VoiceLayer::left);
constexpr VoiceLayer octave2Right = makeLayer (0, 0, VoiceLayer::right);
constexpr VoiceLayer octaveDown = makeLayer (0, 0, 0, 1);

constexpr int numMidiChannels = 16;

// JUCE keeps a voice's channel to itself and answers only whether it is a given one.
int channelOf (const juce::SynthesiserVoice& voice) noexcept
{
    for (int channel = 1; channel <= numMidiChannels; ++channel)
        if (voice.isPlayingChannel (channel))
            return channel;
    return 1;
}

// The layer parameters by their place in Synth::LayerValues.
constexpr const char* layerEntryIds[] = { "panSplit", "oct2Up", "splitDetune", "oct2Detune", "pan12Detune" };
} // namespace

Synth::Synth()
{
    for (int i = 0; i < maxVoices; ++i)
        addVoice (new SynthVoice (i, this, &unisonDetune, &unisonSpread));
    addSound (new SynthSound());
    setNoteStealingEnabled (true);
}

void Synth::setParamCache (ParamCache* cache) noexcept
{
    paramCache = cache;
    for (size_t i = 0; i < layerEntries.size(); ++i)
        layerEntries[i] = cache != nullptr ? cache->getEntry (layerEntryIds[i]) : nullptr;
}

void Synth::setFlags (const handover::Relaxed<bool>* octaveMode12Flag,
                      const handover::Relaxed<bool>* subFullQualityFlag) noexcept
{
    octaveMode12 = octaveMode12Flag;
    subFullQuality = subFullQualityFlag;
}

void Synth::prepareToPlay (double sampleRate, int blockSize, int numOutputChannels)
{
    setCurrentPlaybackSampleRate (sampleRate);
    for (auto* voice : voices)
        if (auto* synthVoice = dynamic_cast<SynthVoice*> (voice))
            synthVoice->prepareToPlay (sampleRate, blockSize, numOutputChannels);
}

SynthVoice* Synth::getSynthVoice (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, voices.size()) ? dynamic_cast<SynthVoice*> (voices.getUnchecked (index))
                                                           : nullptr;
}

int Synth::getVoiceLimit() const noexcept
{
    return voiceLimit != nullptr ? voiceLimit->load() : maxVoices;
}

// JUCE's heuristics, in its order: the oldest voice already on this note, then the
// oldest released voice, then the oldest without a key down, then the oldest
// unprotected one; the lowest and highest held notes are protected. JUCE's own
// version frees and regrows its scratch array on every steal, which the audio
// thread must not do, so the candidates live on the stack here.
juce::SynthesiserVoice* Synth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    std::array<juce::SynthesiserVoice*, maxVoices> usable {};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr;   // lowest held note, not in its release
    juce::SynthesiserVoice* top = nullptr;   // highest held note, not in its release

    for (auto* voice : voices)
    {
        if (count >= maxVoices || ! voice->canPlaySound (soundToPlay))
            continue;
        usable[(size_t) count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (usable.begin(), usable.begin() + count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With a single held note there is nothing to protect but the lowest.
    if (top == low)
        top = nullptr;

    auto oldestWhere = [&] (auto&& wanted) -> juce::SynthesiserVoice*
    {
        for (int i = 0; i < count; ++i)
            if (wanted (usable[(size_t) i]))
                return usable[(size_t) i];
        return nullptr;
    };
    auto unprotected = [low, top] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* v = oldestWhere ([midiNoteNumber] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere (unprotected))
        return v;

    return top != nullptr ? top : low;
}

//==============================================================================
void Synth::applyPendingRequests() noexcept
{
    const auto taken = requests.take();
    if ((taken & allVoicesResetRequest) != 0)
    {
        allNotesOff (0, false);
        for (auto* voice : voices)
            if (auto* synthVoice = dynamic_cast<SynthVoice*> (voice))
                synthVoice->chain.reset();
    }
    if ((taken & voiceLimitRequest) != 0)
        applyVoiceLimit();
}

void Synth::applyVoiceLimit() noexcept
{
    for (int i = std::max (getVoiceLimit(), 0); i < voices.size(); ++i)
        if (auto* voice = voices.getUnchecked (i); voice->isVoiceActive())
            stopVoice (voice, 0.0f, false);
}

//==============================================================================
Synth::LayerList Synth::layersForNote() const noexcept
{
    const bool panPair = isOn (rawValue (layerParams.pan12Detune));
    const bool octave1 = isOn (rawValue (layerParams.panSplit));
    const bool octave1Pair = octave1 && isOn (rawValue (layerParams.splitDetune));
    const bool octave2 = isOn (rawValue (layerParams.oct2Up));
    const bool octave2Pair = octave2 && isOn (rawValue (layerParams.oct2Detune));
    const bool subLayer = subFullQuality != nullptr && subFullQuality->load() && isOn (rawValue (layerParams.subMix));

    LayerList list;
    list.add ({});
    if (panPair) { list.add (panLeft); list.add (panRight); }
    if (octave1) list.add (octave1Centre);
    if (octave1Pair) { list.add (octave1Left); list.add (octave1Right); }
    if (octave2) list.add (octave2Centre);
    if (octave2Pair) { list.add (octave2Left); list.add (octave2Right); }
    if (subLayer) list.add (octaveDown);
    return list;
}

void Synth::startIfAllowed (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int midiChannel,
                            int midiNoteNumber, float velocity) noexcept
{
    if (auto* synthVoice = dynamic_cast<SynthVoice*> (voice); synthVoice != nullptr
                                                                && synthVoice->getIndex() >= getVoiceLimit())
        return;
    startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
}

void Synth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // A mono note glides, when its move says so, from where the line left off.
    pendingStart = {};
    if (monophonic)
    {
        endPedalledNotes();
        pendingStart = { 0.0f, monoLineHz, monoGlideTime, monoStartGlides, true };
    }
    baseBlock.length = 0;
    const auto layers = layersForNote();
    noteVoiceCount = std::max ((int) unisonCount.load(), layers.count);

    // A retriggered note hands its current level to the new voices' envelopes.
    stolenLevel = 0.0f;
    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;
        if (auto* synthVoice = dynamic_cast<SynthVoice*> (voice))
            stolenLevel = std::max (stolenLevel, std::abs (synthVoice->currentLevel()));
        stopVoice (voice, 0.0f, true);
    }

    for (auto* sound : sounds)
    {
        if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
            continue;

        if (noteVoiceCount == 1)
        {
            noteVoiceIndex = 0;
            pendingLayer = {};
            auto* voice = findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled());

            if (DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants ("note"))
            {
                auto* synthVoice = dynamic_cast<SynthVoice*> (voice);
                DebugLog::log ("note", "RETRIG new voice " + juce::String (synthVoice != nullptr ? synthVoice->getIndex() : -1)
                                           + " midi=" + juce::String (midiNoteNumber) + " wasPlaying="
                                           + juce::String (voice != nullptr ? voice->getCurrentlyPlayingNote() : -1));
            }

            startIfAllowed (voice, sound, midiChannel, midiNoteNumber, velocity);
        }
        else
        {
            for (int k = 0; k < noteVoiceCount; ++k)
            {
                noteVoiceIndex = k;
                pendingLayer = k < layers.count ? layers.records[(size_t) k] : VoiceLayer {};
                startIfAllowed (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()),
                                sound, midiChannel, midiNoteNumber, velocity);
            }
        }
        break;
    }
}

//==============================================================================
bool Synth::layerValuesHeld() const noexcept
{
    static constexpr float LayerValues::* fields[] { &LayerValues::panSplit, &LayerValues::oct2Up, &LayerValues::splitDetune,
                                                     &LayerValues::oct2Detune, &LayerValues::pan12Detune };
    static_assert (std::size (fields) == std::tuple_size_v<decltype (layerEntries)>);
    for (size_t i = 0; i < layerEntries.size(); ++i)
    {
        // What readImmediate would return, where it would work nothing out afresh.
        const auto* entry = layerEntries[i];
        if (entry != nullptr && ! entry->holdsBlockValue())
            return false;
        const float now = entry != nullptr ? entry->value.load() : 0.0f;
        if (std::bit_cast<uint32_t> (now) != std::bit_cast<uint32_t> (previousLayerValues.*fields[i]))
            return false;
    }
    return true;
}

void Synth::checkOctVoiceSpawn() noexcept
{
    if (paramCache == nullptr)
        return;
    // Unchanged values start no layer, and settled counters neither count nor retire one.
    if (layersSettled && octaveMode12On() == settledMode12 && layerValuesHeld())
        return;

    auto value = [this] (size_t i) { return layerEntries[i] != nullptr ? layerEntries[i]->readImmediate() : 0.0f; };
    const LayerValues now { value (0), value (1), value (2), value (3), value (4) };
    const bool mode12 = octaveMode12On();
    const auto edges = layerEdges (now, previousLayerValues, mode12);
    previousLayerValues = now;

    countQuietLayers (now, mode12);
    if (edges.any() && ! sounds.isEmpty())
        growLayers (edges, now);
}

// A layer switch turned on since the last check grows that layer on every held note; off
// in the 12 mode, the octave layers grow from the octave switches alone.
Synth::LayerEdges Synth::layerEdges (const LayerValues& now, const LayerValues& before, bool mode12) noexcept
{
    auto rising = [] (float current, float previous) { return isOn (current) && ! isOn (previous); };
    return { ! mode12 && rising (now.panSplit, before.panSplit),
             ! mode12 && rising (now.oct2Up, before.oct2Up),
             ! mode12 && isOn (now.panSplit) && rising (now.splitDetune, before.splitDetune),
             ! mode12 && isOn (now.oct2Up) && rising (now.oct2Detune, before.oct2Detune),
             rising (now.pan12Detune, before.pan12Detune) };
}

// A layer whose switch stays off for a while retires its voices, once.
void Synth::countQuietLayers (const LayerValues& now, bool mode12) noexcept
{
    const std::array<bool, numQuietLayers> layerOn {
        isOn (now.panSplit),
        isOn (now.oct2Up),
        isOn (now.splitDetune) && isOn (now.panSplit) && ! mode12,
        isOn (now.oct2Detune) && isOn (now.oct2Up) && ! mode12,
        isOn (now.pan12Detune)
    };
    for (int q = 0; q < numQuietLayers; ++q)
    {
        auto& counter = quietBlocks[(size_t) q];
        if (layerOn[(size_t) q])
        {
            counter = 0;
            continue;
        }
        // Held one past the limit, so a layer that stays off retires its voices once.
        if (counter <= retireAfterQuietBlocks)
            ++counter;
        if (counter == retireAfterQuietBlocks)
            retireLayer (q);
    }
    layersSettled = true;
    for (int q = 0; q < numQuietLayers; ++q)
        layersSettled = layersSettled && quietBlocks[(size_t) q] == (layerOn[(size_t) q] ? 0 : retireAfterQuietBlocks + 1);
    settledMode12 = mode12;
}

void Synth::growLayers (const LayerEdges& edges, const LayerValues& now) noexcept
{
    // The notes to grow layers from, gathered first: spawning changes the voices. A note in its
    // release gets none, as nothing would end a layer voice started on it.
    std::array<JoinedNote, maxVoices> held {};
    int numHeld = 0;
    for (auto* voice : voices)
    {
        auto* v = dynamic_cast<SynthVoice*> (voice);
        if (v != nullptr && ! v->isDisplayVoice() && v->holdsNote() && v->getLayer().isUnpaired() && numHeld < maxVoices)
            held[(size_t) numHeld++] = { channelOf (*v), v->getCurrentlyPlayingNote(), v->currentLevel(),
                                         { v->noteHz, v->soundingNoteHz(), v->glideTime, v->glideOn, v->onMonoLine },
                                         v->isKeyDown(), v->isSustainPedalDown(), v->isSostenutoPedalDown() };
    }

    for (int h = 0; h < numHeld; ++h)
    {
        const auto& joined = held[(size_t) h];
        auto spawn = [this, &joined] (VoiceLayer placement) { spawnLayerVoice (joined, placement); };
        auto pair = [&spawn] (VoiceLayer left, VoiceLayer right)
        {
            spawn (left);
            spawn (right);
        };
        if (edges.octave1)
        {
            spawn (octave1Centre);
            if (isOn (now.splitDetune)) pair (octave1Left, octave1Right);
        }
        if (edges.octave2)
        {
            spawn (octave2Centre);
            if (isOn (now.oct2Detune)) pair (octave2Left, octave2Right);
        }
        if (edges.octave1Pair) pair (octave1Left, octave1Right);
        if (edges.octave2Pair) pair (octave2Left, octave2Right);
        if (edges.panPair) pair (panLeft, panRight);
    }
}

void Synth::retireLayer (int quietLayer) noexcept
{
    auto matches = [quietLayer] (const VoiceLayer& l)
    {
        const bool pair1 = l.octave1 == VoiceLayer::left || l.octave1 == VoiceLayer::right;
        const bool pair2 = l.octave2 == VoiceLayer::left || l.octave2 == VoiceLayer::right;
        switch (quietLayer)
        {
            case octave1Quiet:     return l.panSide == 0 && l.octave2 == 0 && l.octave1 != 0;
            case octave2Quiet:     return l.panSide == 0 && l.octave1 == 0 && l.octave2 != 0;
            case octave1PairQuiet: return l.panSide == 0 && l.octave2 == 0 && pair1;
            case octave2PairQuiet: return l.panSide == 0 && l.octave1 == 0 && pair2;
            case panPairQuiet:     return l.octave1 == 0 && l.octave2 == 0 && l.panSide != 0;
            default:               return false;
        }
    };

    for (auto* voice : voices)
    {
        auto* synthVoice = dynamic_cast<SynthVoice*> (voice);
        if (synthVoice != nullptr && ! synthVoice->isDisplayVoice() && synthVoice->isVoiceActive()
            && matches (synthVoice->getLayer()))
            stopVoice (synthVoice, 0.0f, true);
    }
}

// A layer voice joins its note on the note's own channel, so the note's note-off ends it.
void Synth::spawnLayerVoice (const JoinedNote& joined, VoiceLayer placement) noexcept
{
    for (auto* voice : voices)
    {
        auto* v = dynamic_cast<SynthVoice*> (voice);
        if (v != nullptr && v->holdsNote() && v->isPlayingChannel (joined.channel)
            && v->getCurrentlyPlayingNote() == joined.note && v->getLayer().samePlacement (placement))
            return;
    }

    noteVoiceIndex = 0;
    noteVoiceCount = 1;
    stolenLevel = joined.level;
    pendingLayer = placement;
    pendingLayer.subLayer = 0;
    pendingStart = joined.start;

    auto* sound = sounds.getFirst().get();
    auto* voice = findFreeVoice (sound, joined.channel, joined.note, isNoteStealingEnabled());
    startVoice (voice, sound, joined.channel, joined.note, spawnVelocity);
    pendingStart = {};
    if (voice != nullptr)
    {
        voice->setKeyDown (joined.keyDown);
        voice->setSustainPedalDown (joined.sustained);
        voice->setSostenutoPedalDown (joined.sostenuto);
    }
}

// Mono's new note takes the place of the one a pedal held after its key went up; notes played
// before mono came on keep their pedal.
void Synth::endPedalledNotes() noexcept
{
    for (auto* voice : voices)
        if (auto* v = static_cast<SynthVoice*> (voice); v->onMonoLine && v->holdsNote() && ! v->isKeyDown())
        {
            // Ended here, so the pedal's release does not end it again.
            v->setSustainPedalDown (false);
            v->setSostenutoPedalDown (false);
            stopVoice (v, 0.0f, true);
        }
}

void Synth::handleSostenutoPedal (int midiChannel, bool isDown)
{
    for (auto* voice : voices)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;
        if (isDown)
        {
            if (voice->isKeyDown())
                voice->setSostenutoPedalDown (true);
        }
        else if (voice->isSostenutoPedalDown())
        {
            voice->setSostenutoPedalDown (false);
            if (! voice->isKeyDown() && ! voice->isSustainPedalDown())
                stopVoice (voice, 1.0f, true);
        }
    }
}

void Synth::setMonoGlideTime (float seconds) noexcept
{
    monoGlideTime = seconds;
    for (auto* voice : voices)
        if (auto* v = static_cast<SynthVoice*> (voice); v->onMonoLine)
            v->glideTime = seconds;
}

void Synth::endMonoLine (bool forgetPitch) noexcept
{
    for (auto* voice : voices)
    {
        auto* v = static_cast<SynthVoice*> (voice);
        v->glideOn = false;
        v->glideTime = 0.0f;
        v->onMonoLine = false;
    }
    monoStartGlides = false;
    if (forgetPitch)
        monoLineHz = 0.0f;
}

// A legato move reaches the voices that sound the mono note, layers and unison copies with
// it; a voice in its release, or a note from before mono, keeps its pitch.
void Synth::applyMonoMove (const MonoMove& move) noexcept
{
    if (move.kind == MonoMove::Kind::noteStart)
    {
        monoStartGlides = move.glideOn;
        return;
    }
    for (auto* voice : voices)
        if (auto* v = static_cast<SynthVoice*> (voice); v->soundsMonoLine())
        {
            v->noteHz = move.targetHz;
            v->glideOn = true;
            v->glideTime = monoGlideTime;
        }
}

bool Synth::holdsKey (int midiChannel, int midiNoteNumber) const noexcept
{
    for (auto* voice : voices)
    {
        const auto* v = static_cast<const SynthVoice*> (voice);
        if (v->getCurrentlyPlayingNote() == midiNoteNumber && v->isPlayingChannel (midiChannel) && v->isKeyDown()
            && v->holdsNote() && v->isAmpEnvelopeActive())
            return true;
    }
    return false;
}

void Synth::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                         int numSamples, const MonoMoves* monoMoves) noexcept
{
    const bool renders = buffer.getNumChannels() > 0;
    auto event = midi.findNextSamplePosition (startSample);
    int eventIndex = (int) std::distance (midi.cbegin(), event);
    const MonoMove* move = monoMoves != nullptr ? monoMoves->begin() : nullptr;
    const MonoMove* const movesEnd = monoMoves != nullptr ? monoMoves->end() : nullptr;

    // The next event or move in the block's order, and its sample; false when none is left.
    auto next = [&] (bool& isMove, int& position)
    {
        isMove = move != movesEnd && (event == midi.cend() || move->eventsBefore <= eventIndex);
        if (isMove)
            position = move->position;
        else if (event != midi.cend())
            position = (*event).samplePosition;
        else
            return false;
        return true;
    };
    auto take = [&] (bool isMove)
    {
        if (isMove)
            applyMonoMove (*move++);
        else
        {
            handleMidiEvent ((*event).getMessage());
            ++event;
            ++eventIndex;
        }
    };

    bool isMove = false;
    int position = 0;
    for (bool first = true; numSamples > 0 && next (isMove, position);)
    {
        const int untilItem = position - startSample;
        if (untilItem >= numSamples)
            break;
        if (untilItem < (first ? 1 : minimumSubBlock))
        {
            take (isMove);
            continue;
        }
        first = false;
        if (renders)
            renderVoices (buffer, startSample, untilItem);
        take (isMove);
        startSample += untilItem;
        numSamples -= untilItem;
    }
    if (renders && numSamples > 0)
        renderVoices (buffer, startSample, numSamples);
    while (next (isMove, position))
        take (isMove);
}

void Synth::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The display voice renders every pass, the others while they hold a note (JUCE sets and
    // clears the note with the sound). No voice starts during the pass, so the list taken
    // first is the pass's, and most of an idle instance's voices are passed over once.
    // JUCE gives a voice its note just before startNote, where the voice marks itself: an
    // unmarked voice holds none. Marks of voices found without a note are dropped.
    // Every voice is a SynthVoice, and voice 0, the display voice, is the only one that holds no note.
    std::array<SynthVoice*, maxVoices> toRender;
    int count = 0;
    const int numVoices = std::min (voices.size(), maxVoices);
    jassert (voices.size() <= maxVoices);
    auto* const* all = voices.begin();
    uint64_t kept = 1;
    int lastBase = -1, lastLayer = -1, lastSounding = -1;
    for (uint64_t marks = soundingMarks | 1; marks != 0; marks &= marks - 1)
    {
        const int i = std::countr_zero (marks);
        if (i >= numVoices)
            break;
        if (auto* voice = static_cast<SynthVoice*> (all[i]); voice->getCurrentlyPlayingNote() >= 0 || i == 0)
        {
            toRender[(size_t) count++] = voice;
            lastSounding = i;
            kept |= uint64_t { 1 } << i;
            // A voice whose envelope has ended frees itself rather than render.
            if (i != 0 && voice->isAmpEnvelopeActive())
                (voice->getLayer().isBase() ? lastBase : lastLayer) = i;
        }
    }
    soundingMarks = kept;

    voicePass.lastSounding = lastSounding;
    voicePass.lastBase = lastBase;
    voicePass.lastLayer = lastLayer;
    int r = 0;
    if (count > 0 && toRender[0]->isDisplayVoice())
    {
        auto* display = toRender[0];
        display->SynthVoice::renderNextBlock (buffer, startSample, numSamples);
        // A display frame holds every router row past the block at its last value, before
        // the sounding voices of this block have written theirs.
        if (display->router != nullptr)
            display->router->checkHeldRows (display->router->blockSamples);
        r = 1;
    }
    if (r == count)
        return;
    // After the display voice, whose reads may edit entries.
    startPass (*toRender[(size_t) r]);
    const bool anyHeld = unheardVoices.anyHeld();
    for (; r < count; ++r)
    {
        auto* voice = toRender[(size_t) r];
        if (voice->getCurrentlyPlayingNote() < 0)
            continue;
        if (anyHeld && unheardVoices.holds (voice->getIndex()))
        {
            auto& own = unheardVoices.beginVoice (buffer.getNumChannels(), startSample, numSamples);
            voice->SynthVoice::renderNextBlock (own, startSample, numSamples);
            unheardVoices.endVoice (voice->getIndex(), buffer, startSample, numSamples);
        }
        else
            voice->SynthVoice::renderNextBlock (buffer, startSample, numSamples);
    }
    if (auto* router = voicePass.attachedRouter)
        router->voiceSourceBuffers.fill (nullptr);
    currentPass = nullptr;
}

void Synth::startPass (const SynthVoice& firstSounding) noexcept
{
    auto& pass = voicePass;
    pass.attachedRouter = nullptr;
    // First: its macro forwarding edits entries the voices' groups may hold.
    if (firstSounding.magnetEngine != nullptr)
        firstSounding.magnetEngine->beginPass (pass.magnets);
    firstSounding.readPassValues (pass);
    if (paramCache != nullptr)
        pass.lookAtGroups (*paramCache);
    currentPass = &pass;
}
