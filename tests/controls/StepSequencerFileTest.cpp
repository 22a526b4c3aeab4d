#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/CaptionFlash.h"
#include "controls/StepSequencer.h"
#include "processor/UserFiles.h"
#include "support/FileBytes.h"
#include "support/MouseEvents.h"

#include <functional>
#include <optional>
#include <string>

namespace StepSequencerFileTests
{

namespace
{
using Note = std::tuple<int, int, int>;   // note, step, length

Note asTuple (const NoteSequencer::Note& n) { return { n.m, n.s, n.l }; }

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

void putPattern (StepSequencer& roll, Note note)
{
    roll.clearPattern();
    roll.addNote (std::get<0> (note), std::get<1> (note), std::get<2> (note));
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
// reads keeps its slots and gains the new one.
TEST (PianoRollFile, ASaveNeverReplacesAFileThatCannotBeRead)
{
    const auto intact = intactFile();
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool saves;
    };
    const Case cases[] {
        { "intact", intact, true },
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
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        StepSequencer roll;
        putPattern (roll, { 72, 5, 3 });
        EXPECT_EQ (saveWithButtons (roll, 6), c.saves);

        if (c.saves)
        {
            EXPECT_EQ (storedNote (6), (Note { 72, 5, 3 }));
            NoteSequencer reader;
            reader.loadPatterns();
            for (int slot : { 0, 1, 3, 4, 7 })
            {
                EXPECT_EQ (reader.getSlot (slot).pattern.count, 4) << slot;
                EXPECT_EQ (asTuple (reader.getSlot (slot).pattern.notes[3]), (Note { 53 + slot, 9, 4 })) << slot;
                EXPECT_EQ (reader.getSlot (slot).baseNote, 36 + slot) << slot;
            }
        }
        else
        {
            EXPECT_EQ (roll.getSaveButton().getButtonText(), juce::String (CaptionFlash::saveFailed));
            EXPECT_FALSE (roll.getSlot (6).saved);
            EXPECT_TRUE (testsupport::bytesOf (file) == c.bytes) << "the damaged file was written over";
        }
    }
}

} // namespace StepSequencerFileTests
