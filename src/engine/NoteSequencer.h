#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include "processor/Handover.h"

class ParamCacheEntry;

// The note sequencer's engine: a 16-step pattern of MIDI notes played
// sample-accurately into the block's MIDI, and eight stored pattern slots kept
// in "seq_patterns.xml". The piano roll edits it on the message thread; each
// edit reaches the audio thread as a whole copy of the pattern.
class NoteSequencer
{
public:
    static constexpr int numSteps = 16;
    // A note may run past the pattern's end; it then sounds until its next start, however
    // long it is. From any start, this length runs past the end, so no note read from a file
    // needs more.
    static constexpr int longestNote = numSteps + 1;
    static constexpr int maxNotes = 128;
    static constexpr int numSlots = 8;
    static constexpr int initialBaseNote = 48;
    // The base notes the Oct buttons keep from the initial one; a stored base note is held to them.
    static constexpr int lowestBaseNote = 12;
    static constexpr int highestBaseNote = 96;
    static constexpr int midiChannel = 1;
    static constexpr int numMidiNotes = 128;
    static constexpr float noteVelocity = 0.8f;
    static constexpr int allNotesOffController = 123;
    static constexpr float minTempo = 30.0f;
    static constexpr float maxTempo = 300.0f;
    static constexpr float initialTempo = 120.0f;
    static constexpr float initialNoteOffPoint = 0.25f;
    static constexpr float initialStepLength = 0.5f;   // beats: an eighth note at speed 1
    static constexpr const char* patternsFileName = "seq_patterns.xml";
    static constexpr const char* rootTag = "SeqPatterns";
    static constexpr const char* slotTag = "Slot";
    static constexpr const char* noteTag = "N";

    // One pattern entry: MIDI note m (-1 = empty), start step s, length l in steps.
    struct Note
    {
        int m = -1;
        int s = 0;
        int l = 1;
    };

    struct Pattern
    {
        std::array<Note, maxNotes> notes {};
        int count = 0;
    };

    struct Slot
    {
        Pattern pattern;
        int baseNote = initialBaseNote;
        bool saved = false;
    };

    NoteSequencer();

    //==========================================================================
    // Message thread.
    void clearPattern();
    int addNote (int m, int s, int l);
    void removeNote (int index);
    void resizeNote (int index, int s, int l);
    int findNoteAt (int m, int step) const noexcept;
    bool isStepInNote (int index, int step) const noexcept;

    void start() noexcept;
    void stop() noexcept;

    void saveToSlot (int slot);
    void loadFromSlot (int slot);
    // The file is shared by every instance, and others may have written it since this one
    // last read it: both read it first. A save takes the file's slots, then saveToSlot and
    // savePatterns. When the write fails the slot is put back as it was, so that it still
    // holds what the file holds and a later write does not drop that; false then.
    // Saves from every process take turns on the file, and a file that is there but cannot be
    // read is never written over (its slots would be lost): false, with nothing changed, when
    // the turn does not come within UserFiles::fileTurnTimeoutMs, its lock file cannot be
    // opened for writing or the file cannot be read.
    bool saveSlotToFile (int slot);
    // loadPatterns, then loadFromSlot.
    void loadSlotFromFile (int slot);

    static juce::File getPatternsFile();
    void loadPatterns();
    // Writes this instance's slots over whatever the file holds (saveSlotToFile keeps the
    // file's). False when the file could not be written; the previous file is then left as it was.
    bool savePatterns() const;

    void prepare (double rate) noexcept;
    void setSpeedEntries (ParamCacheEntry* allSpeed, ParamCacheEntry* allSpeedDepth) noexcept
    {
        speedEntries = { allSpeed, allSpeedDepth };
        stepLengthKept = false;
    }

    int getBaseNote() const noexcept { return baseNote; }
    void setBaseNote (int note) noexcept { baseNote = note; }
    int getNoteCount() const noexcept { return pattern.count; }
    Note getNote (int index) const noexcept;
    const Slot& getSlot (int slot) const noexcept { return slots[(size_t) slot]; }

    // Any thread.
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }
    int getCurrentStep() const noexcept { return currentStep.load(); }

    //==========================================================================
    // Audio thread: the tempo, once per block, then each sample of the block in turn.
    void setBPM (float bpm) noexcept;
    void advance (juce::MidiBuffer& midi, int sampleIndex) noexcept;
    // Audio thread: advance for every sample of a block.
    void advanceBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    float getTempo() const noexcept { return tempo; }
    int getSamplesPerStep() const noexcept { return samplesPerStep; }

private:
    enum Request : uint32_t
    {
        stopRequest = 1u << 0,
        startRequest = 1u << 1
    };

    enum class FileRead { missing, read, unreadable };
    // loadPatterns, telling a missing file from one that is there but was not read.
    FileRead readPatterns();

    void publishPattern() noexcept;
    void takeRequests (juce::MidiBuffer& midi, int sampleIndex) noexcept;
    void takePattern (juce::MidiBuffer& midi, int sampleIndex) noexcept;
    void releasePitch (juce::MidiBuffer& midi, int m, int sampleIndex) noexcept;
    void releaseAll (juce::MidiBuffer& midi, int sampleIndex) noexcept;
    static bool isPlayable (int m) noexcept { return m >= 0 && m < numMidiNotes; }

    // Message thread.
    int baseNote = initialBaseNote;
    Pattern pattern;                                   // the editor's copy
    std::array<Slot, numSlots> slots;

    // Message thread writes, audio thread reads.
    handover::TripleBuffer<Pattern> published;         // whole patterns, newest wins
    std::atomic<bool> running { false };
    handover::RequestFlags requests;                   // stop and start, carried out by advance

    // Audio thread.
    float tempo = initialTempo;
    float noteOffPoint = initialNoteOffPoint;
    float stepLength = initialStepLength;
    handover::Relaxed<int> currentStep { 0 };          // audio thread writes, piano roll reads
    double sampleRate = 44100.0;
    std::array<ParamCacheEntry*, 2> speedEntries {};
    int samplesPerStep = 1;
    // The tempo and speed values the step length was last worked out from.
    bool stepLengthKept = false;
    uint32_t keptTempoBits = 0;
    std::array<uint32_t, 2> keptSpeedBits {};
    int gatePoint = 0;                                 // counter at which a note's last step closes its gate
    int sampleCounter = 0;
    bool gatesClosed = false;                          // the current step's gates are done
    // What sounds, by pitch: the step whose gate ends it, or -1 when silent. Kept
    // apart from the pattern's entries, so that an edit that deletes, moves or
    // replaces an entry can never leave the note it started without its note-off.
    std::array<int, numMidiNotes> soundingUntil {};
};
