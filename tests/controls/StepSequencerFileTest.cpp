#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/CaptionFlash.h"
#include "controls/StepSequencer.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"
#include "support/FileBytes.h"
#include "support/MouseEvents.h"
#include "support/OtherProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace StepSequencerFileTests
{

namespace
{
using Note = std::tuple<int, int, int>;   // note, step, length

Note asTuple (const NoteSequencer::Note& n) { return { n.m, n.s, n.l }; }

std::vector<Note> notesOf (const NoteSequencer::Pattern& pattern)
{
    std::vector<Note> notes;
    for (int k = 0; k < pattern.count; ++k)
        notes.push_back (asTuple (pattern.notes[(size_t) k]));
    return notes;
}

void press (juce::Button& b) { testsupport::click (b, { 5.0f, 5.0f }); }

// The Save button, then a slot: true when the piano roll shows no failure.
bool saveWithButtons (StepSequencer& roll, int slot)
{
    press (roll.getSaveButton());
    press (roll.getSlotButton (slot));
    return roll.getSaveButton().getButtonText() == StepSequencer::saveCaption;
}

// What a fresh instance reads from the file in a slot: its first note, or nothing.
std::optional<Note> storedNote (int slot)
{
    NoteSequencer reader;
    reader.loadPatterns();
    const auto& s = reader.getSlot (slot);
    if (! s.saved || s.pattern.count < 1)
        return std::nullopt;
    return asTuple (s.pattern.notes[0]);
}

//==============================================================================
// The other process: this test binary run again with just one of the helper tests below,
// sharing HOME (and so the pattern file) with this one.
constexpr const char* roleVariable = "ZELN_TEST_PATTERN_PROCESS";

using testsupport::homeFile;
using testsupport::post;
using testsupport::waitFor;

struct OtherProcess : testsupport::OtherProcess
{
    OtherProcess (const char* helper, const char* role)
        : testsupport::OtherProcess (juce::String ("PianoRollOtherProcess.") + helper, roleVariable, role)
    {
    }
};

bool isRole (const char* role) { return testsupport::isRole (roleVariable, role); }

//==============================================================================
// Both processes save at a moment set in the cue: the same wall clock for both.
constexpr int rounds = 20;
constexpr int cueLeadMs = 30;
constexpr int ownSlot = 0;
constexpr int otherSlot = 1;
constexpr const char* savingRole = "saving";
constexpr const char* holdingRole = "holding";

using Clock = std::chrono::system_clock;

juce::String cueName (int round) { return "cue-" + juce::String (round); }
juce::String doneName (int round) { return "saved-" + juce::String (round); }

Note ownNote (int round) { return { 40 + round, round % NoteSequencer::numSteps, 1 }; }
Note otherNote (int round) { return { 80 + round, round % NoteSequencer::numSteps, 2 }; }

void putPattern (StepSequencer& roll, Note note)
{
    roll.clearPattern();
    roll.addNote (std::get<0> (note), std::get<1> (note), std::get<2> (note));
}

Clock::time_point readCue (int round)
{
    const auto micros = homeFile (cueName (round)).loadFileAsString().getLargeIntValue();
    return Clock::time_point (std::chrono::microseconds (micros));
}

void waitUntil (Clock::time_point at)
{
    while (Clock::now() < at)
    {
    }
}

// A file of five slots, as this system writes it.
juce::MemoryBlock intactFile()
{
    TempHome elsewhere;
    NoteSequencer seq;
    for (int slot : { 0, 1, 3, 4, 7 })
    {
        seq.clearPattern();
        for (int k = 0; k < 4; ++k)
            seq.addNote (50 + slot + k, k * 3, 1 + k);
        seq.setBaseNote (36 + slot);
        seq.saveToSlot (slot);
    }
    EXPECT_TRUE (seq.savePatterns());
    return testsupport::bytesOf (NoteSequencer::getPatternsFile());
}

juce::MemoryBlock withText (const juce::MemoryBlock& bytes, std::function<void (std::string&)> change)
{
    std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    change (text);
    return juce::MemoryBlock (text.data(), text.size());
}
} // namespace

//==============================================================================
// A file that is there but cannot be read is left exactly as it is: the save that would have
// replaced it with this instance's one slot fails, and the slot stays unsaved. A file that
// reads keeps its slots and gains the new one; an empty file gains it alone. Before, an empty
// file failed every save.
TEST (PianoRollFile, ASaveNeverReplacesAFileThatCannotBeRead)
{
    const auto intact = intactFile();
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool saves;
        std::vector<int> heldSlots;   // the slots of the file a save keeps
    };
    const std::vector<int> intactSlots { 0, 1, 3, 4, 7 };
    const Case cases[] {
        { "intact", intact, true, intactSlots },
        // An empty file holds no slots: it is saved over as if it were not there.
        { "empty", juce::MemoryBlock(), true, {} },
        { "one blank line", juce::MemoryBlock ("\n", 1), false, {} },
        { "a flipped byte inside a slot", withText (intact, [] (std::string& s)
          {
              // m="53" becomes m<"53": the parser stops there.
              const auto at = s.find ("m=\"", s.find ("<Slot index=\"3\"")) + 1;
              ASSERT_LT (at, s.size());
              s[at] = (char) (s[at] ^ 0x01);
          }), false },
        { "junk before the root element", withText (intact, [] (std::string& s)
          {
              s.insert (s.find ("<SeqPatterns"), "junk");
          }), false },
        { "over the size limit", withText (intact, [] (std::string& s)
          {
              s.append ((size_t) UserFiles::maxPatternFileBytes + 1 - s.size(), ' ');
          }), false },
        { "another program's file", withText (intact, [] (std::string& s)
          {
              for (auto at = s.find ("SeqPatterns"); at != std::string::npos; at = s.find ("SeqPatterns", at))
                  s.replace (at, 11, "OtherThings");
          }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        const auto file = home.makeZelnFolder().getChildFile (NoteSequencer::patternsFileName);
        // Given no bytes, JUCE deletes the file rather than empty it.
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_EQ (file.getSize(), (juce::int64) c.bytes.getSize());

        StepSequencer roll;
        putPattern (roll, { 72, 5, 3 });
        EXPECT_EQ (saveWithButtons (roll, 6), c.saves);

        if (c.saves)
        {
            EXPECT_EQ (storedNote (6), (Note { 72, 5, 3 }));
            NoteSequencer reader;
            reader.loadPatterns();
            for (int slot = 0; slot < NoteSequencer::numSlots; ++slot)
            {
                const bool held = std::find (c.heldSlots.begin(), c.heldSlots.end(), slot) != c.heldSlots.end();
                EXPECT_EQ (reader.getSlot (slot).saved, held || slot == 6) << slot;
                if (! held)
                    continue;
                EXPECT_EQ (reader.getSlot (slot).pattern.count, 4) << slot;
                EXPECT_EQ (asTuple (reader.getSlot (slot).pattern.notes[3]), (Note { 53 + slot, 9, 4 })) << slot;
                EXPECT_EQ (reader.getSlot (slot).baseNote, 36 + slot) << slot;
            }

            // Its button brings the slot back from the file into a cleared piano roll.
            roll.clearPattern();
            press (roll.getSlotButton (6));
            ASSERT_EQ (roll.getNoteCount(), 1);
            EXPECT_EQ (asTuple (roll.getNote (0)), (Note { 72, 5, 3 }));
        }
        else
        {
            EXPECT_EQ (roll.getSaveButton().getButtonText(), juce::String (CaptionFlash::saveFailed));
            EXPECT_FALSE (roll.getSlot (6).saved);
            EXPECT_TRUE (testsupport::bytesOf (file) == c.bytes) << "the damaged file was written over";
        }
    }
}

// A folder where the file's lock goes: no save can take its turn, so each says "Save failed",
// leaves its slot unsaved and the file as it was, instead of writing unguarded over what
// another process saves at the same moment. With the folder gone the same save goes through.
TEST (PianoRollFile, ASaveThatCannotTakeTheLockFailsAndChangesNothing)
{
    TempHome home;
    StepSequencer roll;
    putPattern (roll, { 60, 3, 2 });
    ASSERT_TRUE (saveWithButtons (roll, 2));
    const auto file = NoteSequencer::getPatternsFile();
    const auto before = testsupport::bytesOf (file);
    const juce::File lock (UserFiles::turnLockName (NoteSequencer::getPatternsFile()));
    lock.deleteFile();
    ASSERT_TRUE (lock.createDirectory());

    putPattern (roll, { 64, 0, 4 });
    EXPECT_FALSE (saveWithButtons (roll, 5));
    EXPECT_EQ (roll.getSaveButton().getButtonText(), juce::String (CaptionFlash::saveFailed));
    EXPECT_FALSE (roll.getSlot (5).saved);
    EXPECT_TRUE (testsupport::bytesOf (file) == before);

    ASSERT_TRUE (lock.deleteRecursively());
    EXPECT_TRUE (saveWithButtons (roll, 5));
    EXPECT_EQ (storedNote (5), (Note { 64, 0, 4 }));
    EXPECT_EQ (storedNote (2), (Note { 60, 3, 2 }));
}

// A slot written by hand without its count: its button brings the notes it lists that a pattern
// can hold, the first 128 of them in the file's order, and the roll plays them. Saving another
// slot then keeps them in the file, now with their count.
TEST (PianoRollFile, ASlotWithoutACountHoldsTheNotesItListsThroughAnotherSlotsSave)
{
    constexpr int entries = 200, invalidEvery = 5, lowestPitch = 40;
    constexpr double sampleRate = 44100.0;
    // Entries a pattern cannot hold: a pitch off MIDI, a start off the steps, no length, no pitch.
    const char* const invalid[] { "<N m=\"200\" s=\"0\" l=\"1\"/>", "<N m=\"60\" s=\"16\" l=\"1\"/>",
                                  "<N m=\"60\" s=\"0\" l=\"0\"/>", "<N s=\"0\" l=\"1\"/>" };
    // Each valid note on a pitch and step of its own, so that each plays apart.
    std::vector<Note> valid;
    juce::String text ("<SeqPatterns><Slot index=\"0\" baseNote=\"48\">");
    for (int k = 0; k < entries; ++k)
    {
        if (k % invalidEvery == invalidEvery - 1)
        {
            text << invalid[(size_t) (k / invalidEvery) % std::size (invalid)];
            continue;
        }
        const int v = (int) valid.size();
        valid.emplace_back (lowestPitch + v / NoteSequencer::numSteps, v % NoteSequencer::numSteps, 1);
        text << "<N m=\"" << std::get<0> (valid.back()) << "\" s=\"" << std::get<1> (valid.back()) << "\" l=\"1\"/>";
    }
    valid.resize ((size_t) NoteSequencer::maxNotes);

    TempHome home;
    ASSERT_TRUE (home.makeZelnFolder().getChildFile (NoteSequencer::patternsFileName).replaceWithText (text + "</Slot></SeqPatterns>"));

    StepSequencer roll;
    roll.prepare (sampleRate);
    press (roll.getSlotButton (0));
    EXPECT_EQ (notesOf (roll.getSlot (0).pattern), valid);
    EXPECT_EQ (roll.getNoteCount(), NoteSequencer::maxNotes);

    // One pass of the pattern as the block loop plays it: each note starts on its step.
    press (roll.getPlayButton());
    roll.setBPM (NoteSequencer::initialTempo);
    juce::MidiBuffer midi;
    roll.advanceBlock (midi, NoteSequencer::numSteps * roll.getSamplesPerStep());
    std::vector<Note> played;
    for (const auto metadata : midi)
        if (const auto m = metadata.getMessage(); m.isNoteOn())
            played.emplace_back (m.getNoteNumber(), metadata.samplePosition / roll.getSamplesPerStep(), 1);
    std::sort (played.begin(), played.end());
    auto expected = valid;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (played, expected);

    putPattern (roll, { 72, 5, 3 });
    ASSERT_TRUE (saveWithButtons (roll, 1));
    NoteSequencer reader;
    reader.loadPatterns();
    EXPECT_EQ (notesOf (reader.getSlot (0).pattern), valid);
    EXPECT_EQ (storedNote (1), (Note { 72, 5, 3 }));
}

//==============================================================================
// Two hosts, each with an instance, save different slots at the same moment, round after
// round: the file keeps both every time.
TEST (PianoRollProcesses, TwoProcessesSavingAtOnceKeepBothSlots)
{
    TempHome home;
    ZelnProcessor processor;
    auto& roll = processor.stepSequencer;
    OtherProcess other ("SavesOnEachCue", savingRole);
    ASSERT_TRUE (waitFor ("ready")) << other.finish();

    int bothKept = 0;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        putPattern (roll, ownNote (round));
        const auto at = Clock::now() + std::chrono::milliseconds (cueLeadMs);
        post (cueName (round),
              juce::String ((juce::int64) std::chrono::duration_cast<std::chrono::microseconds> (at.time_since_epoch()).count()));
        waitUntil (at);
        EXPECT_TRUE (saveWithButtons (roll, ownSlot));
        ASSERT_TRUE (waitFor (doneName (round))) << other.finish();
        EXPECT_EQ (homeFile (doneName (round)).loadFileAsString(), "saved");

        if (storedNote (ownSlot) == ownNote (round) && storedNote (otherSlot) == otherNote (round))
            ++bothKept;
    }
    EXPECT_EQ (bothKept, rounds);
    EXPECT_EQ (other.finish(), "");
}

// While another process holds the file, a save waits a short while, then fails and changes
// nothing; once the other lets go, the same save goes through.
TEST (PianoRollProcesses, ASaveKeptWaitingByAnotherProcessFailsAndChangesNothing)
{
    TempHome home;
    ZelnProcessor processor;
    auto& roll = processor.stepSequencer;
    putPattern (roll, { 60, 3, 2 });
    ASSERT_TRUE (saveWithButtons (roll, 2));
    const auto file = NoteSequencer::getPatternsFile();
    const auto before = testsupport::bytesOf (file);

    OtherProcess other ("HoldsTheFileUntilReleased", holdingRole);
    ASSERT_TRUE (waitFor ("held")) << other.finish();

    putPattern (roll, { 64, 0, 4 });
    EXPECT_FALSE (saveWithButtons (roll, 5));
    EXPECT_EQ (roll.getSaveButton().getButtonText(), juce::String (CaptionFlash::saveFailed));
    EXPECT_FALSE (roll.getSlot (5).saved);
    EXPECT_TRUE (testsupport::bytesOf (file) == before);

    post ("release");
    EXPECT_EQ (other.finish(), "");
    EXPECT_TRUE (saveWithButtons (roll, 5));
    EXPECT_EQ (storedNote (2), (Note { 60, 3, 2 }));
    EXPECT_EQ (storedNote (5), (Note { 64, 0, 4 }));
}

//==============================================================================
// The other process's side of the tests above. Run on their own they do nothing.
TEST (PianoRollOtherProcess, SavesOnEachCue)
{
    if (! isRole (savingRole))
        GTEST_SKIP() << "the other process of PianoRollProcesses.TwoProcessesSavingAtOnceKeepBothSlots";

    ZelnProcessor processor;
    auto& roll = processor.stepSequencer;
    post ("ready");
    for (int round = 0; round < rounds; ++round)
    {
        putPattern (roll, otherNote (round));
        ASSERT_TRUE (waitFor (cueName (round)));
        waitUntil (readCue (round));
        const bool saved = saveWithButtons (roll, otherSlot);
        post (doneName (round), saved ? "saved" : "failed");
    }
}

TEST (PianoRollOtherProcess, HoldsTheFileUntilReleased)
{
    if (! isRole (holdingRole))
        GTEST_SKIP() << "the other process of PianoRollProcesses.ASaveKeptWaitingByAnotherProcessFailsAndChangesNothing";

    juce::InterProcessLock lock (UserFiles::turnLockName (NoteSequencer::getPatternsFile()));
    ASSERT_TRUE (lock.enter (0));
    post ("held");
    EXPECT_TRUE (waitFor ("release"));
    lock.exit();
}

} // namespace StepSequencerFileTests
