#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/StepSequencer.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"

#include <functional>
#include <limits>

namespace StepSequencerViewTests
{

namespace
{
using Rect = juce::Rectangle<int>;
using Note = std::tuple<int, int, int>;   // note, step, length: comparable and printable

Note asTuple (const NoteSequencer::Note& n) { return { n.m, n.s, n.l }; }

// The piano roll at 520 x 260 with its pattern file in a sandboxed home:
// cells 32.5 x 9.56 from (0, 21), note 72 in the top row at base 48.
class PianoRoll : public ::testing::Test
{
protected:
    PianoRoll() { roll.setSize (520, 260); }

    // The middle of a cell, or a point a fraction of a cell width into it.
    juce::Point<float> cell (int note, int step, float across = 0.5f) const
    {
        const auto grid = roll.getGridArea().toFloat();
        const int row = roll.getBaseNote() + StepSequencer::numRows - 1 - note;
        return { grid.getX() + ((float) step + across) * roll.cellW(), grid.getY() + ((float) row + 0.5f) * roll.cellH() };
    }

    void clickCell (int note, int step, float across = 0.5f) { testsupport::click (roll, cell (note, step, across)); }
    static void press (juce::Button& b) { testsupport::click (b, { 5.0f, 5.0f }); }

    std::vector<Note> notes() const
    {
        std::vector<Note> list;
        for (int i = 0; i < roll.getNoteCount(); ++i)
            list.push_back (asTuple (roll.getNote (i)));
        return list;
    }

    TempHome home;
    StepSequencer roll;
};
} // namespace

TEST_F (PianoRoll, ButtonsRunAcrossTheTopInOrderAboveTheGrid)
{
    EXPECT_EQ (roll.getPlayButton().getBounds(), Rect (1, 1, 38, 19));
    EXPECT_EQ (roll.getOctUpButton().getBounds(), Rect (41, 1, 38, 19));
    EXPECT_EQ (roll.getOctDownButton().getBounds(), Rect (81, 1, 38, 19));
    EXPECT_EQ (roll.getSaveButton().getBounds(), Rect (121, 1, 38, 19));
    EXPECT_EQ (roll.getSlotButton (0).getBounds(), Rect (181, 1, 38, 19));
    EXPECT_EQ (roll.getSlotButton (7).getBounds(), Rect (461, 1, 38, 19));
    EXPECT_EQ (roll.getGridArea(), Rect (0, 21, 520, 239));

    const juce::StringArray texts { "Play", "Oct+", "Oct-", "Save", "1", "2", "3", "4", "5", "6", "7", "8" };
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::Button*> (roll.getChildComponent (i))->getButtonText(), texts[i]);

    // A narrow view gives the last buttons what is left, never a negative width.
    const auto narrow = StepSequencer::layoutFor ({ 0, 0, 12, 5 });
    EXPECT_EQ (narrow.buttons[11], Rect (1, 1, 0, 3));
    EXPECT_EQ (narrow.grid, Rect (0, 5, 12, 0));
}

TEST_F (PianoRoll, RowsRunFromTheBaseNoteUpTwoOctaves)
{
    EXPECT_EQ (roll.getBaseNote(), 48);
    EXPECT_EQ (StepSequencer::noteName (roll.getBaseNote()), "C3");
    EXPECT_EQ (StepSequencer::noteName (roll.getBaseNote() + 24), "C5");
    EXPECT_EQ (StepSequencer::noteName (61), "C#4");
    EXPECT_EQ (roll.noteRowFromY (cell (72, 0).y), 0);
    EXPECT_EQ (roll.noteRowFromY (cell (48, 0).y), 24);
    EXPECT_EQ (roll.noteRowFromY (1000.0f), 24);
    EXPECT_EQ (roll.stepFromX (-5.0f), 0);
    EXPECT_EQ (roll.stepFromX (519.0f), 15);
    EXPECT_TRUE (StepSequencer::isBlackKey (61));
    EXPECT_FALSE (StepSequencer::isBlackKey (60));
}

TEST_F (PianoRoll, ClicksAddNotesAndDragsStretchThem)
{
    clickCell (60, 3);
    EXPECT_EQ (notes(), (std::vector<Note> { Note { 60, 3, 1 } }));

    testsupport::MouseGesture (roll, cell (64, 3)).dragTo (cell (64, 6)).release();
    EXPECT_EQ (asTuple (roll.getNote (1)), (Note { 64, 3, 4 }));

    // Left of its start it stays one step long.
    testsupport::MouseGesture (roll, cell (67, 5)).dragTo (cell (67, 8)).dragTo (cell (67, 1)).release();
    EXPECT_EQ (asTuple (roll.getNote (2)), (Note { 67, 5, 1 }));

    // Outside the grid nothing happens.
    testsupport::click (roll, { 300.0f, 10.0f });
    EXPECT_EQ (roll.getNoteCount(), 3);
}

TEST_F (PianoRoll, EdgesOfANoteResizeItAndItsMiddleDeletesIt)
{
    roll.addNote (60, 3, 1);

    // Outer fifths of a one-step note: the left one moves its start, the end stays.
    testsupport::MouseGesture (roll, cell (60, 3, 0.1f)).dragTo (cell (60, 1)).release();
    EXPECT_EQ (asTuple (roll.getNote (0)), (Note { 60, 1, 3 }));
    testsupport::MouseGesture (roll, cell (60, 1, 0.1f)).dragTo (cell (60, 9)).release();
    EXPECT_EQ (asTuple (roll.getNote (0)), (Note { 60, 3, 1 }));

    // The right one moves its end.
    testsupport::MouseGesture (roll, cell (60, 3, 0.9f)).dragTo (cell (60, 5)).release();
    EXPECT_EQ (asTuple (roll.getNote (0)), (Note { 60, 3, 3 }));
    testsupport::MouseGesture (roll, cell (60, 5, 0.9f)).dragTo (cell (60, 0)).release();
    EXPECT_EQ (asTuple (roll.getNote (0)), (Note { 60, 3, 1 }));

    // A press in an edge zone without a drag changes nothing; the middle three fifths delete.
    clickCell (60, 3, 0.15f);
    EXPECT_EQ (roll.getNoteCount(), 1);
    clickCell (60, 3, 0.25f);
    EXPECT_EQ (roll.getNoteCount(), 0);

    // A drag whose note went away meanwhile acts on nothing.
    roll.addNote (60, 0, 2);
    roll.addNote (62, 0, 1);
    testsupport::MouseGesture gesture (roll, cell (62, 0, 0.9f));
    roll.removeNote (1);
    gesture.dragTo (cell (60, 8)).release();
    EXPECT_EQ (notes(), (std::vector<Note> { Note { 60, 0, 2 } }));
}

TEST_F (PianoRoll, AFullPatternIgnoresClicksOnEmptyCells)
{
    for (int i = 0; i < NoteSequencer::maxNotes; ++i)
        roll.addNote (0, i % 16, 1);       // below the view
    testsupport::MouseGesture (roll, cell (60, 3)).dragTo (cell (60, 7)).release();
    EXPECT_EQ (roll.getNoteCount(), NoteSequencer::maxNotes);
    EXPECT_EQ (roll.findNoteAt (60, 3), -1);
}

TEST_F (PianoRoll, OctaveButtonsKeepTheBaseNoteBetween12And96)
{
    for (int i = 0; i < 5; ++i)
        press (roll.getOctUpButton());
    EXPECT_EQ (roll.getBaseNote(), 96);

    roll.setBaseNote (48);
    for (int i = 0; i < 5; ++i)
        press (roll.getOctDownButton());
    EXPECT_EQ (roll.getBaseNote(), 12);
}

TEST_F (PianoRoll, SaveThenASlotStoresThePatternWhichTheSlotLoadsBack)
{
    roll.addNote (60, 3, 2);
    roll.addNote (62, 8, 1);
    press (roll.getOctDownButton());

    press (roll.getSaveButton());
    EXPECT_TRUE (roll.isInSaveMode());
    EXPECT_TRUE (roll.getSaveButton().getToggleState());
    press (roll.getSlotButton (2));
    EXPECT_FALSE (roll.isInSaveMode());
    EXPECT_FALSE (roll.getSaveButton().getToggleState());
    EXPECT_TRUE (roll.getSlot (2).saved);

    const auto xml = juce::parseXML (NoteSequencer::getPatternsFile());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("Slot"));
    EXPECT_EQ (xml->getChildElement (0)->getIntAttribute ("index", -1), 2);

    roll.clearPattern();
    roll.setBaseNote (48);
    press (roll.getSlotButton (3));                // never saved: loads nothing
    EXPECT_EQ (roll.getNoteCount(), 0);
    press (roll.getSlotButton (2));
    EXPECT_EQ (notes(), (std::vector<Note> { Note { 60, 3, 2 }, Note { 62, 8, 1 } }));
    EXPECT_EQ (roll.getBaseNote(), 36);

    // A fresh piano roll finds the slot in the file.
    StepSequencer next;
    EXPECT_TRUE (next.getSlot (2).saved);
}

// A hostile pattern file cannot move the rows off MIDI's range: a click on the top and the bottom
// row of a loaded slot adds the notes two octaves apart from the held base note.
TEST_F (PianoRoll, AStoredBaseNoteOffTheRangeStillAddsPlayableNotes)
{
    const struct { const char* stored; int base; } cases[] { { "-1000", 12 }, { "2147483647", 96 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (
            juce::String ("<SeqPatterns><Slot index=\"0\" noteCount=\"0\" baseNote=\"") + c.stored + "\"/></SeqPatterns>");
        roll.loadPatterns();
        press (roll.getSlotButton (0));
        ASSERT_EQ (roll.getBaseNote(), c.base);

        clickCell (c.base + StepSequencer::numRows - 1, 0);
        clickCell (c.base, 15);
        EXPECT_EQ (notes(), (std::vector<Note> { Note { c.base + 24, 0, 1 }, Note { c.base, 15, 1 } }));
        roll.clearPattern();
    }
}

// A slot that counts notes its file does not list loads with none, so the piano roll has room
// for every note a click adds.
TEST_F (PianoRoll, ASlotThatCountsNotesItDoesNotListTakesNewNotes)
{
    home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (
        "<SeqPatterns><Slot index=\"0\" noteCount=\"128\"/></SeqPatterns>");
    roll.loadPatterns();
    press (roll.getSlotButton (0));
    ASSERT_EQ (roll.getNoteCount(), 0);

    clickCell (60, 3);
    clickCell (62, 7);
    EXPECT_EQ (notes(), (std::vector<Note> { Note { 60, 3, 1 }, Note { 62, 7, 1 } }));
}

// A note whose end lies far past the grid, whether a file or the code put it there, is hit like
// any other: a press in the middle of its first cell deletes it.
TEST_F (PianoRoll, ANoteEndingFarPastTheGridIsDeletedByAPressInItsMiddle)
{
    const auto longest = std::numeric_limits<int>::max();
    const struct
    {
        const char* what;
        std::function<void()> put;
    } cases[] {
        { "from the file", [this]
          {
              home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (
                  "<SeqPatterns><Slot index=\"0\" noteCount=\"1\"><N m=\"60\" s=\"15\" l=\"2147483647\"/></Slot></SeqPatterns>");
              roll.loadPatterns();
              press (roll.getSlotButton (0));
          } },
        { "added", [this, longest] { roll.addNote (60, 15, longest); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.put();
        ASSERT_EQ (roll.getNoteCount(), 1);
        clickCell (60, 15);
        EXPECT_EQ (roll.getNoteCount(), 0);
    }
}

// A write that fails (here the file's path is a folder) flashes "Save failed" and leaves the
// slot as it was before: its notes, base note and saved mark. The next write that succeeds then
// keeps the slot's earlier pattern and adds no slot that was never saved.
TEST_F (PianoRoll, AFailedSaveFlashesAndLeavesTheSlotAsItWas)
{
    roll.addNote (60, 3, 2);
    press (roll.getSaveButton());
    press (roll.getSlotButton (2));
    ASSERT_TRUE (roll.getSlot (2).saved);

    roll.clearPattern();
    roll.addNote (64, 0, 4);
    press (roll.getOctUpButton());
    const auto file = NoteSequencer::getPatternsFile();
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());

    for (int slot : { 2, 5 })
    {
        SCOPED_TRACE (slot);
        press (roll.getSaveButton());
        press (roll.getSlotButton (slot));
        EXPECT_EQ (roll.getSaveButton().getButtonText(), "Save failed");
        EXPECT_FALSE (roll.isInSaveMode());
        EXPECT_FALSE (roll.getSaveButton().getToggleState());
    }
    const auto& kept = roll.getSlot (2);
    EXPECT_TRUE (kept.saved);
    EXPECT_EQ (kept.baseNote, 48);
    ASSERT_EQ (kept.pattern.count, 1);
    EXPECT_EQ (asTuple (kept.pattern.notes[0]), (Note { 60, 3, 2 }));
    EXPECT_FALSE (roll.getSlot (5).saved);

    ASSERT_TRUE (file.deleteRecursively());
    press (roll.getSaveButton());
    press (roll.getSlotButton (4));
    EXPECT_EQ (roll.getSaveButton().getButtonText(), "Save");
    StepSequencer reader;
    EXPECT_TRUE (reader.getSlot (2).saved);
    EXPECT_EQ (asTuple (reader.getSlot (2).pattern.notes[0]), (Note { 60, 3, 2 }));
    EXPECT_EQ (reader.getSlot (2).baseNote, 48);
    EXPECT_TRUE (reader.getSlot (4).saved);
    EXPECT_EQ (reader.getSlot (4).baseNote, 60);
    EXPECT_FALSE (reader.getSlot (5).saved);
}

// Instances in one host share the pattern file. Each save keeps the slots the others saved, and
// each load reads the file as it is then: a slot another instance saved, or saved again, loads
// as that instance left it.
TEST (PianoRollInstances, EachInstanceKeepsAndLoadsTheSlotsTheOthersSaved)
{
    TempHome home;
    auto first = std::make_unique<ZelnProcessor>();
    auto second = std::make_unique<ZelnProcessor>();

    const auto press = [] (juce::Button& b) { testsupport::click (b, { 5.0f, 5.0f }); };
    const auto saveWithButtons = [&press] (ZelnProcessor& p, int slot, Note note, int baseNote)
    {
        auto& roll = p.stepSequencer;
        roll.clearPattern();
        roll.addNote (std::get<0> (note), std::get<1> (note), std::get<2> (note));
        roll.setBaseNote (baseNote);
        press (roll.getSaveButton());
        press (roll.getSlotButton (slot));
        ASSERT_EQ (roll.getSaveButton().getButtonText(), "Save") << "the write failed";
    };
    const auto loadWithButton = [&press] (ZelnProcessor& p, int slot)
    {
        auto& roll = p.stepSequencer;
        roll.clearPattern();
        roll.setBaseNote (NoteSequencer::initialBaseNote);
        press (roll.getSlotButton (slot));
        std::vector<Note> list;
        for (int i = 0; i < roll.getNoteCount(); ++i)
            list.push_back (asTuple (roll.getNote (i)));
        return std::pair { list, roll.getBaseNote() };
    };
    using Loaded = std::pair<std::vector<Note>, int>;

    saveWithButtons (*first, 0, { 60, 3, 2 }, 48);
    saveWithButtons (*second, 1, { 64, 5, 1 }, 60);

    const auto third = std::make_unique<ZelnProcessor>();
    const auto& slots = third->stepSequencer;
    ASSERT_TRUE (slots.getSlot (0).saved) << "the first instance's slot was lost";
    ASSERT_TRUE (slots.getSlot (1).saved);
    EXPECT_EQ (asTuple (slots.getSlot (0).pattern.notes[0]), (Note { 60, 3, 2 }));
    EXPECT_EQ (asTuple (slots.getSlot (1).pattern.notes[0]), (Note { 64, 5, 1 }));
    EXPECT_EQ (slots.getSlot (1).baseNote, 60);

    // The first instance, open all along, loads the slot the second one saved, and the newer
    // pattern of its own slot once the second instance has saved over it.
    EXPECT_EQ (loadWithButton (*first, 1), (Loaded { { Note { 64, 5, 1 } }, 60 }));
    saveWithButtons (*second, 0, { 67, 0, 4 }, 36);
    EXPECT_EQ (loadWithButton (*first, 0), (Loaded { { Note { 67, 0, 4 } }, 36 }));
    EXPECT_EQ (loadWithButton (*third, 0), (Loaded { { Note { 67, 0, 4 } }, 36 }));
}

TEST_F (PianoRoll, PlayStartsAndStopsTheSequencer)
{
    press (roll.getPlayButton());
    EXPECT_TRUE (roll.isRunning());
    EXPECT_TRUE (roll.getPlayButton().getToggleState());
    press (roll.getPlayButton());
    EXPECT_FALSE (roll.isRunning());
}

} // namespace StepSequencerViewTests
