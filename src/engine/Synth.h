#pragma once

#include <JuceHeader.h>
#include <array>
#include "engine/MonoMove.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "engine/UnheardVoices.h"
#include "engine/VoiceLayer.h"
#include "engine/VoicePass.h"
#include "processor/Handover.h"

class ModulationRouter;
class ParamCache;
class ParamCacheEntry;

// The voice manager: 64 voices, voice 0 being the silent display voice. A note
// starts one voice per active layer (base, pan pair, +1 and +2 octave voices with
// their detuned pairs, -1 octave) and unison copies of the base voice.
class Synth : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 64;
    static constexpr int maxLayers = 10;
    static constexpr int baseBlockSize = 2048;   // a chunk of the block loop
    static constexpr int retireAfterQuietBlocks = 94;
    static constexpr float layerOnThreshold = 0.001f;
    static constexpr float spawnVelocity = 1.0f;

    // Raw parameter values that switch the voice layers of a note.
    struct LayerParams
    {
        std::atomic<float>* pan12Detune = nullptr;
        std::atomic<float>* splitDetune = nullptr;
        std::atomic<float>* oct2Detune = nullptr;
        std::atomic<float>* panSplit = nullptr;
        std::atomic<float>* oct2Up = nullptr;
        std::atomic<float>* subMix = nullptr;
    };

    // The base voice's last render, which the octave voices ring- or phase-modulate with. It holds
    // the whole call, since the base voice renders all of it before the layers read it.
    struct BaseBlock
    {
        std::array<float, baseBlockSize> left {};
        std::array<float, baseBlockSize> right {};
        int32_t length = 0;
    };

    Synth();

    // Message thread, while no block runs.
    void setParamCache (ParamCache* cache) noexcept;
    void setLayerParams (const LayerParams& p) noexcept { layerParams = p; }
    void setFlags (const handover::Relaxed<bool>* octaveMode12Flag,
                   const handover::Relaxed<bool>* subFullQualityFlag) noexcept;
    void setVoiceLimit (const handover::Relaxed<int>* limit) noexcept { voiceLimit = limit; }
    void prepareToPlay (double sampleRate, int blockSize, int numOutputChannels);

    // Message thread: voice stops that the audio thread carries out at its next block.
    void requestVoiceLimitApply() noexcept { requests.raise (voiceLimitRequest); }
    void requestAllVoicesReset() noexcept { requests.raise (allVoicesResetRequest); }

    // Audio thread, at the start of every block before anything renders.
    void applyPendingRequests() noexcept;

    // Audio thread, once per block before rendering: adds or retires layer voices of held notes.
    void checkOctVoiceSpawn() noexcept;

    // Audio thread: the voices through one block, split at its MIDI events as JUCE splits it,
    // but without the base class's block-long lock: only the audio thread plays notes while
    // blocks run, and the audio thread never waits for another one. The mono line's moves are
    // taken in their places among the events.
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                      int numSamples, const MonoMoves* monoMoves = nullptr) noexcept;

    // Audio thread, every block while mono is on: the glide time of the line's notes, those
    // that sound and those to come.
    void setMonoGlideTime (float seconds) noexcept;
    // Audio thread: mono is off or its state restored; the voices glide no more and the notes
    // they hold are plain notes. A restore also forgets the pitch the line sounded last.
    void endMonoLine (bool forgetPitch) noexcept;

    // Audio thread (through renderBlock).
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    // Lifting the pedal ends only the notes whose keys are up and that the sustain pedal does
    // not hold; pressing it holds the notes whose keys are down.
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

    // Audio thread: whether a voice still plays the note as its key holds it, not stopped since.
    bool holdsKey (int midiChannel, int midiNoteNumber) const noexcept;

    // Audio thread: a voice about to hold a note marks itself, so that a render pass looks at
    // the marked voices only rather than at all of them.
    void markSounding (int index) noexcept
    {
        if (index >= 0 && index < maxVoices)
            soundingMarks |= uint64_t { 1 } << index;
        unheardVoices.noteBegins (index);
    }

    // Any thread: the voices are added once, by the constructor, so this reads them without
    // the base class's lock. Null for an index outside them or a voice of another kind.
    SynthVoice* getSynthVoice (int index) const noexcept;
    int getVoiceLimit() const noexcept;
    bool octaveMode12On() const noexcept { return octaveMode12 != nullptr && octaveMode12->load(); }

    // Written by the editor's Voices controls and a restore, read on the audio thread.
    handover::Relaxed<int> unisonCount { 1 };
    handover::Relaxed<float> unisonDetune { 0.0f };
    handover::Relaxed<float> unisonSpread { 0.0f };

    // Audio thread, set by the block loop: mono plays one voice, so a note-on ends the notes
    // that only a pedal still holds.
    bool monophonic = false;

    // Audio thread: the block loop tells it each chunk how the host hears the output.
    UnheardVoices unheardVoices;
    static_assert (UnheardVoices::maxVoices >= maxVoices);

    // How the voices of a starting note take up their pitch.
    struct NoteStart
    {
        float noteHz = 0.0f;      // the pitch the note glides to; 0: its note number's
        float fromHz = 0.0f;      // the pitch a glide starts from, without the voice's offsets; 0: none
        float glideTime = 0.0f;
        bool glideOn = false;
        bool mono = false;        // the note belongs to the mono line
    };

    // Scratch for the voice being started; audio thread.
    int noteVoiceIndex = 0;
    int noteVoiceCount = 1;
    float stolenLevel = 0.0f;
    VoiceLayer pendingLayer;
    NoteStart pendingStart;

    // The pitch the mono line sounded last, without the voice's offsets: written by the line's
    // voice as it renders, read when the line's next note starts; 0 before anything sounded.
    // Audio thread.
    float monoLineHz = 0.0f;

    // Written by the base voice, read by the octave voices; audio thread.
    BaseBlock baseBlock;

    // The render pass renderVoices is running, for its sounding voices; null outside one. Audio thread.
    VoicePass* currentPass = nullptr;

    // A diagnostic capture of a voice's block that the display voice compares with its
    // cycle. One per instance, shared by its voices: instances run on audio threads of
    // their own, so nothing here is shared between them.
    std::array<float, SynthVoice::audioCapSize> audioCapBuf {};
    int audioCapLen = 0;
    std::atomic<bool> audioCapReady { false };       // any voice sets it (release), the display voice takes it
    std::atomic<int> audioCapCooldown { 0 };         // every voice counts it down

protected:
    // Audio thread: every voice in turn, as JUCE does, then a check of the rows the display
    // voice's frame may have held past the block.
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    // Audio thread: JUCE's stealing choice, made without touching the heap.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    // An event nearer than this to the last split plays at that split, as JUCE's default has it;
    // the block's first event always splits.
    static constexpr int minimumSubBlock = 32;

    // The base class's block render takes its lock: renderBlock stands in for it.
    using juce::Synthesiser::renderNextBlock;

    enum Request : uint32_t
    {
        voiceLimitRequest = 1u << 0,
        allVoicesResetRequest = 1u << 1
    };

    // The layer quiet counters, in the order they are kept.
    enum QuietLayer : int { octave1Quiet, octave2Quiet, octave1PairQuiet, octave2PairQuiet, panPairQuiet, numQuietLayers };

    // The block values of the five layer parameters.
    struct LayerValues
    {
        float panSplit = 0.0f;
        float oct2Up = 0.0f;
        float splitDetune = 0.0f;
        float oct2Detune = 0.0f;
        float pan12Detune = 0.0f;
    };

    // The layer switches that turned on since the last check.
    struct LayerEdges
    {
        bool octave1 = false, octave2 = false, octave1Pair = false, octave2Pair = false, panPair = false;
        bool any() const noexcept { return octave1 || octave2 || octave1Pair || octave2Pair || panPair; }
    };

    // A held note a layer voice joins, in the state it is in: the new voice sounds its pitch
    // and is held as it is, by its key or by a pedal, so that what ends the note ends the voice.
    struct JoinedNote
    {
        int channel = 1, note = 0;
        float level = 0.0f;
        NoteStart start;
        bool keyDown = false, sustained = false, sostenuto = false;
    };

    struct LayerList
    {
        std::array<VoiceLayer, maxLayers> records {};
        int count = 0;
        void add (VoiceLayer r) noexcept { records[(size_t) count++] = r; }
    };

    static bool isOn (float value) noexcept { return std::abs (value) > layerOnThreshold; }
    static float rawValue (const std::atomic<float>* p) noexcept { return p != nullptr ? p->load() : 0.0f; }

    LayerList layersForNote() const noexcept;
    bool layerValuesHeld() const noexcept;
    void startIfAllowed (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int midiChannel,
                         int midiNoteNumber, float velocity) noexcept;
    void applyVoiceLimit() noexcept;
    static LayerEdges layerEdges (const LayerValues& now, const LayerValues& before, bool mode12) noexcept;
    void countQuietLayers (const LayerValues& now, bool mode12) noexcept;
    void growLayers (const LayerEdges& edges, const LayerValues& now) noexcept;
    void retireLayer (int quietLayer) noexcept;
    void spawnLayerVoice (const JoinedNote& joined, VoiceLayer placement) noexcept;
    void endPedalledNotes() noexcept;
    void applyMonoMove (const MonoMove& move) noexcept;
    void startPass (const SynthVoice& firstSounding) noexcept;

    ParamCache* paramCache = nullptr;
    LayerParams layerParams;
    const handover::Relaxed<bool>* octaveMode12 = nullptr;
    const handover::Relaxed<bool>* subFullQuality = nullptr;
    const handover::Relaxed<int>* voiceLimit = nullptr;
    std::array<ParamCacheEntry*, 5> layerEntries {};   // in LayerValues order

    // Audio thread: the layer switches seen by the last checkOctVoiceSpawn.
    LayerValues previousLayerValues;
    std::array<int, numQuietLayers> quietBlocks {};
    // Whether the last check left every quiet counter where it stays while the layer values and
    // the 12 mode it saw hold: a check that finds them held has nothing to do.
    bool layersSettled = false;
    bool settledMode12 = false;

    handover::RequestFlags requests;   // raised on the message thread, taken by the audio thread

    VoicePass voicePass;   // the render pass's facts and shared values; audio thread

    // The mono line's glide, for the note the next note-on starts and the notes it moves; audio thread.
    float monoGlideTime = 0.0f;
    bool monoStartGlides = false;

    // Audio thread: every voice that may hold a note, one bit each; the display voice always.
    uint64_t soundingMarks = 1;
};
