#include "engine/NoteSequencer.h"
#include "engine/MidiReserve.h"
#include "engine/ScaleCurves.h"
#include "processor/DebugLog.h"
#include "processor/GuardedXml.h"
#include "processor/ParamCache.h"
#include "processor/UserFiles.h"
#include "engine/EngineConstants.h"

#include <bit>
#include <charconv>
#include <optional>

namespace
{

constexpr int silent = -1;

// JUCE makes the folders and the file of a lock as it takes it, and goes on without the lock
// when that fails, as it does when another process makes one of the folders at the same moment.
// A try after such a clash finds the folder the other made.
constexpr int folderTries = 3;

void makeFolderOf (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    for (int tries = 0; tries < folderTries; ++tries)
        if (folder.createDirectory().wasOk())
            return;
}

// The step in which a note's gate closes. Lengths read from a file may run far
// past the pattern, or be below one step, which still sounds its first step.
int lastStepOf (const NoteSequencer::Note& note) noexcept
{
    return (int) juce::jlimit<long long> (note.s, std::numeric_limits<int>::max(),
                                          (long long) note.s + std::max (note.l, 1) - 1);
}

// An integer attribute read as JUCE reads one (leading blanks skipped, digits up to the first
// other character, none: 0), but wide and without wrapping: a number beyond long long reads as
// the nearest end, and no value of a damaged file is read as a small one.
long long readWhole (const juce::XmlElement& element, const char* name, long long fallback)
{
    if (! element.hasAttribute (name))
        return fallback;
    const auto text = element.getStringAttribute (name).trimStart().toStdString();
    long long value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return error == std::errc() ? value : 0;
}

// A note of the file as a pattern holds it, or nothing when it has none to hold: a pitch
// outside MIDI, a start off the steps or a length below one step is dropped; a length past
// the pattern's end is cut to the longest, which plays alike.
std::optional<NoteSequencer::Note> noteFromFile (const juce::XmlElement& entry)
{
    const auto m = readWhole (entry, "m", -1);
    const auto s = readWhole (entry, "s", 0);
    const auto l = readWhole (entry, "l", 1);
    if (m < 0 || m >= NoteSequencer::numMidiNotes || s < 0 || s >= NoteSequencer::numSteps || l < 1)
        return std::nullopt;
    return NoteSequencer::Note { (int) m, (int) s, (int) std::min<long long> (l, NoteSequencer::longestNote) };
}

} // namespace

NoteSequencer::NoteSequencer()
{
    soundingUntil.fill (silent);
    clearPattern();
    setBPM (initialTempo);
}

//==============================================================================
void NoteSequencer::publishPattern() noexcept
{
    published.writeBuffer() = pattern;
    published.publish();
}

void NoteSequencer::clearPattern()
{
    pattern.count = 0;
    for (auto& note : pattern.notes)
        note.m = -1;
    publishPattern();
}

int NoteSequencer::addNote (int m, int s, int l)
{
    if (pattern.count >= maxNotes)
        return -1;

    const int index = pattern.count;
    pattern.notes[(size_t) index] = { m, s, std::max (l, 1) };
    pattern.count = index + 1;
    publishPattern();
    return index;
}

void NoteSequencer::removeNote (int index)
{
    if (index < 0 || index >= pattern.count)
        return;

    const int last = pattern.count - 1;
    pattern.notes[(size_t) index] = pattern.notes[(size_t) last];
    pattern.notes[(size_t) last].m = -1;
    pattern.count = last;
    publishPattern();
}

void NoteSequencer::resizeNote (int index, int s, int l)
{
    if (index < 0 || index >= pattern.count)
        return;

    auto& note = pattern.notes[(size_t) index];
    note.s = s;
    note.l = std::max (l, 1);
    publishPattern();
}

int NoteSequencer::findNoteAt (int m, int step) const noexcept
{
    for (int i = 0; i < pattern.count; ++i)
    {
        const auto& note = pattern.notes[(size_t) i];
        if (note.m == m && isStepInNote (i, step))
            return i;
    }
    return -1;
}

bool NoteSequencer::isStepInNote (int index, int step) const noexcept
{
    if (index < 0 || index >= pattern.count)
        return false;
    const auto& note = pattern.notes[(size_t) index];
    return note.s <= step && (long long) step < (long long) note.s + note.l;
}

NoteSequencer::Note NoteSequencer::getNote (int index) const noexcept
{
    return index >= 0 && index < maxNotes ? pattern.notes[(size_t) index] : Note {};
}

void NoteSequencer::start() noexcept
{
    // The audio thread resets the step, the counter and the note state before it plays.
    running.store (false, std::memory_order_release);
    requests.raise (startRequest);
    running.store (true, std::memory_order_release);
}

void NoteSequencer::stop() noexcept
{
    running.store (false, std::memory_order_release);
    requests.raise (stopRequest);
}

void NoteSequencer::saveToSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto& target = slots[(size_t) slot];
    target.pattern.count = pattern.count;
    std::copy_n (pattern.notes.begin(), pattern.count, target.pattern.notes.begin());
    target.baseNote = baseNote;
    target.saved = true;
}

void NoteSequencer::loadFromSlot (int slot)
{
    if (slot < 0 || slot >= numSlots || ! slots[(size_t) slot].saved)
        return;

    const auto& source = slots[(size_t) slot];
    pattern.count = source.pattern.count;
    std::copy_n (source.pattern.notes.begin(), source.pattern.count, pattern.notes.begin());
    baseNote = source.baseNote;
    publishPattern();
}

bool NoteSequencer::saveSlotToFile (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return false;

    // Between this save's read and its write, another process's save would be lost: saves
    // take turns, and the turn ends when it goes out of scope.
    makeFolderOf (getPatternsFile());
    const UserFiles::FileTurn turn (getPatternsFile());
    if (! turn.held() || readPatterns() == FileRead::unreadable)
        return false;

    const auto before = slots[(size_t) slot];
    saveToSlot (slot);
    if (savePatterns())
        return true;
    slots[(size_t) slot] = before;
    return false;
}

void NoteSequencer::loadSlotFromFile (int slot)
{
    loadPatterns();
    loadFromSlot (slot);
}

void NoteSequencer::prepare (double rate) noexcept
{
    sampleRate = rate;
    sampleCounter = 0;
    stepLengthKept = false;
    setBPM (tempo);
}

//==============================================================================
juce::File NoteSequencer::getPatternsFile()
{
    return UserFiles::getUserFolder().getChildFile (patternsFileName);
}

void NoteSequencer::loadPatterns()
{
    readPatterns();
}

NoteSequencer::FileRead NoteSequencer::readPatterns()
{
    const auto file = getPatternsFile();
    juce::MemoryBlock bytes;
    if (! UserFiles::readRegularFile (file, UserFiles::maxPatternFileBytes, bytes))
        return file.exists() ? FileRead::unreadable : FileRead::missing;
    // An empty file holds no slots: a save may write over it as over no file at all.
    if (bytes.isEmpty())
        return FileRead::missing;

    const auto root = GuardedXml::parseText (bytes.getData(), bytes.getSize());
    if (root == nullptr || ! root->hasTagName (rootTag))
        return FileRead::unreadable;

    for (const auto* child : root->getChildIterator())
    {
        const auto index = readWhole (*child, "index", -1);
        if (index < 0 || index >= numSlots)
            continue;

        auto& slot = slots[(size_t) index];
        // A base note off the piano roll's range would put every row, and each note a click
        // adds, out of MIDI's range.
        slot.baseNote = (int) juce::jlimit<long long> (lowestBaseNote, highestBaseNote,
                                                       readWhole (*child, "baseNote", initialBaseNote));

        // The slot holds the notes the file lists, no more than it counts, and only those a
        // pattern can hold: nothing of what the slot held before stays behind. A slot written
        // without its count holds as many of its notes as a pattern does.
        slot.pattern = {};
        const bool hasCount = child->hasAttribute ("noteCount");
        const auto counted = juce::jlimit<long long> (0, maxNotes, readWhole (*child, "noteCount", 0));
        long long walked = 0;
        for (const auto* entry : child->getChildIterator())
        {
            if ((hasCount && walked++ == counted) || slot.pattern.count == maxNotes)
                break;
            if (const auto note = noteFromFile (*entry))
                slot.pattern.notes[(size_t) slot.pattern.count++] = *note;
        }
        slot.saved = true;
    }
    return FileRead::read;
}

bool NoteSequencer::savePatterns() const
{
    juce::XmlElement root (rootTag);
    for (int index = 0; index < numSlots; ++index)
    {
        const auto& slot = slots[(size_t) index];
        if (! slot.saved)
            continue;

        auto* element = root.createNewChildElement (slotTag);
        element->setAttribute ("index", index);
        element->setAttribute ("baseNote", slot.baseNote);
        element->setAttribute ("noteCount", slot.pattern.count);
        for (int k = 0; k < slot.pattern.count; ++k)
        {
            const auto& note = slot.pattern.notes[(size_t) k];
            auto* n = element->createNewChildElement (noteTag);
            n->setAttribute ("m", note.m);
            n->setAttribute ("s", note.s);
            n->setAttribute ("l", note.l);
        }
    }

    const auto file = getPatternsFile();
    file.getParentDirectory().createDirectory();

    // A full disk or a failed write never costs the slots saved before.
    return UserFiles::safeReplaceText (file, root.toString());
}

//==============================================================================
void NoteSequencer::setBPM (float bpm) noexcept
{
    tempo = juce::jlimit (minTempo, maxTempo, bpm);

    // The speed entries hold one value per block (their modulation at its first
    // sample), so the step length is worked out here, once per block; on the tempo and
    // values of the last block, it stays as it was.
    std::array<uint32_t, 2> speedBits {};
    for (size_t i = 0; i < speedEntries.size(); ++i)
        if (auto* e = speedEntries[i])
            speedBits[i] = std::bit_cast<uint32_t> (e->readImmediate());
    const auto tempoBits = std::bit_cast<uint32_t> (tempo);
    if (stepLengthKept && tempoBits == keptTempoBits && speedBits == keptSpeedBits)
        return;
    stepLengthKept = true;
    keptTempoBits = tempoBits;
    keptSpeedBits = speedBits;

    double factor = 1.0;
    for (size_t i = 0; i < speedEntries.size(); ++i)
        if (speedEntries[i] != nullptr)
            factor *= (double) ScaleCurves::speed (std::bit_cast<float> (speedBits[i]));

    const double samples = sampleRate * secondsPerMinute / (double) tempo * (double) stepLength / factor;
    samplesPerStep = std::max (1, (int) samples);
    gatePoint = std::max (0, samplesPerStep - (int) ((1.0f - noteOffPoint) * (float) samplesPerStep));
}

void NoteSequencer::releasePitch (juce::MidiBuffer& midi, int m, int sampleIndex) noexcept
{
    if (soundingUntil[(size_t) m] != silent)
        MidiReserve::add (midi, juce::MidiMessage::noteOff (midiChannel, m), sampleIndex);
    soundingUntil[(size_t) m] = silent;
}

void NoteSequencer::releaseAll (juce::MidiBuffer& midi, int sampleIndex) noexcept
{
    for (int m = 0; m < numMidiNotes; ++m)
        releasePitch (midi, m, sampleIndex);
}

void NoteSequencer::takeRequests (juce::MidiBuffer& midi, int sampleIndex) noexcept
{
    const auto taken = requests.take();

    if ((taken & stopRequest) != 0)
    {
        releaseAll (midi, sampleIndex);
        MidiReserve::add (midi, juce::MidiMessage::controllerEvent (midiChannel, allNotesOffController, 0), sampleIndex);
    }

    if ((taken & startRequest) != 0)
    {
        // A restart while notes still sound ends them first.
        releaseAll (midi, sampleIndex);
        currentStep = 0;
        sampleCounter = 0;
        gatesClosed = false;
    }
}

void NoteSequencer::takePattern (juce::MidiBuffer& midi, int sampleIndex) noexcept
{
    if (! published.pull())
        return;
    gatesClosed = false;

    // A sounding note goes on only while an entry of its pitch still covers the
    // current step (or runs past the pattern's end, as it did when it started);
    // it then ends with that entry. Deleted, shortened or replaced notes end here.
    const auto& current = published.readBuffer();
    const int count = juce::jlimit (0, maxNotes, current.count);
    const int step = currentStep.load();
    std::array<int, numMidiNotes> until;
    until.fill (silent);
    for (int i = 0; i < count; ++i)
    {
        const auto& note = current.notes[(size_t) i];
        const int last = lastStepOf (note);
        const bool covers = note.s <= step && step <= last;
        const bool wraps = note.s < numSteps && last >= numSteps;
        if (isPlayable (note.m) && (covers || wraps))
            until[(size_t) note.m] = std::max (until[(size_t) note.m], last);
    }

    for (int m = 0; m < numMidiNotes; ++m)
    {
        if (soundingUntil[(size_t) m] == silent)
            continue;
        if (until[(size_t) m] == silent)
            releasePitch (midi, m, sampleIndex);
        else
            soundingUntil[(size_t) m] = until[(size_t) m];
    }
}

void NoteSequencer::advanceBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Stopped with nothing handed over, a block has nothing to play: what the editor hands
    // over meanwhile is taken at the next block.
    if (! running.load (std::memory_order_acquire) && requests.peek() == 0 && ! published.hasFresh())
        return;
    for (int i = 0; i < numSamples; ++i)
        advance (midi, i);
}

void NoteSequencer::advance (juce::MidiBuffer& midi, int sampleIndex) noexcept
{
    // Running is read before the requests: once a start's running flag is seen,
    // its reset request is seen too. A stop that lands after this is handled on
    // the next sample, and the second read keeps it from playing this one.
    const bool wasRunning = running.load (std::memory_order_acquire);
    if (requests.peek() != 0)
        takeRequests (midi, sampleIndex);
    takePattern (midi, sampleIndex);

    if (! wasRunning || ! running.load (std::memory_order_acquire))
        return;

    const auto& current = published.readBuffer();
    const int count = juce::jlimit (0, maxNotes, current.count);
    const int step = currentStep.load();

    if (sampleCounter == 0)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& note = current.notes[(size_t) i];
            if (! isPlayable (note.m) || note.s != step)
                continue;

            // A pitch still sounding (a note longer than the pattern) is ended before it starts again.
            releasePitch (midi, note.m, sampleIndex);
            // A note-on a flooded chunk has no room for never sounds, and so needs no note-off.
            if (MidiReserve::add (midi, juce::MidiMessage::noteOn (midiChannel, note.m, noteVelocity), sampleIndex))
                soundingUntil[(size_t) note.m] = lastStepOf (note);

            // Only a listening log pays for building the line.
            if (DebugLog::wants ("note"))
                DebugLog::log ("note", "SEQ noteOn: note=" + juce::String (note.m) + " step=" + juce::String (step)
                                           + " sIdx=" + juce::String (sampleIndex));
        }
    }

    // The gate closes at or after its point in the note's last step, so a tempo
    // change that moves the point behind the counter still ends the note. Once
    // the gates of a step are closed, only a new pattern can bring more.
    if (sampleCounter >= gatePoint && ! gatesClosed)
    {
        gatesClosed = true;
        for (int m = 0; m < numMidiNotes; ++m)
            if (soundingUntil[(size_t) m] == step)
                releasePitch (midi, m, sampleIndex);
    }

    // At or past the step's end: a faster tempo can never stall the sequencer.
    if (++sampleCounter >= samplesPerStep)
    {
        sampleCounter = 0;
        gatesClosed = false;
        currentStep = (step + 1) % numSteps;
    }
}
