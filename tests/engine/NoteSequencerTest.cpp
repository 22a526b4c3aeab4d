#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/NoteSequencer.h"

#include <sys/resource.h>
#include <csignal>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace NoteSequencerTests
{

namespace
{

constexpr int stepSamples = 11025;    // 44.1 kHz, 120 bpm, an eighth note
constexpr int gateSamples = 2757;     // 11,025 - 8,268

struct Event
{
    enum Kind { on, off, allOff, other } kind;
    int sample;
    int note;
    int channel;
    int velocity;

    bool operator== (const Event& o) const
    {
        return kind == o.kind && sample == o.sample && note == o.note && channel == o.channel;
    }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    static const char* names[] = { "on", "off", "allOff", "other" };
    return os << names[e.kind] << " " << e.note << " @" << e.sample << " ch" << e.channel;
}

// The engine alone at 44.1 kHz and 120 bpm, with the speed parameters at their
// middle (no entries: a factor of 1). Sample indices run on across calls.
class Sequencer
{
public:
    Sequencer()
    {
        seq.prepare (44100.0);
        seq.setBPM (120.0f);
    }

    std::vector<Event> run (int numSamples)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < numSamples; ++i)
            seq.advance (midi, now + i);
        now += numSamples;

        std::vector<Event> events;
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            Event e { Event::other, metadata.samplePosition, -1, m.getChannel(), 0 };
            if (m.isNoteOn())
                e = { Event::on, metadata.samplePosition, m.getNoteNumber(), m.getChannel(), m.getVelocity() };
            else if (m.isNoteOff())
                e = { Event::off, metadata.samplePosition, m.getNoteNumber(), m.getChannel(), 0 };
            else if (m.isController() && m.getControllerNumber() == NoteSequencer::allNotesOffController)
                e = { Event::allOff, metadata.samplePosition, -1, m.getChannel(), 0 };
            events.push_back (e);
        }
        return events;
    }

    NoteSequencer seq;
    int now = 0;
};

Event on (int note, int sample) { return { Event::on, sample, note, 1, 102 }; }
Event off (int note, int sample) { return { Event::off, sample, note, 1, 0 }; }

// Notes still sounding after a run of events.
std::set<int> sounding (const std::vector<Event>& events)
{
    std::set<int> notes;
    for (const auto& e : events)
    {
        if (e.kind == Event::on)
            notes.insert (e.note);
        else if (e.kind == Event::off)
            notes.erase (e.note);
        else if (e.kind == Event::allOff)
            notes.clear();
    }
    return notes;
}

} // namespace

TEST (NoteSequencer, NotesLandOnTheirStepsAndGatesAtTheirSample)
{
    struct Case { const char* name; NoteSequencer::Note note; std::vector<Event> expected; };
    const Case cases[] = {
        { "one step from step 0", { 60, 0, 1 },
          { on (60, 0), off (60, gateSamples), on (60, 16 * stepSamples), off (60, 16 * stepSamples + gateSamples) } },
        { "two steps from step 3", { 64, 3, 2 },
          { on (64, 3 * stepSamples), off (64, 4 * stepSamples + gateSamples),
            on (64, 19 * stepSamples), off (64, 20 * stepSamples + gateSamples) } },
        // Its last step lies past step 15: no gate; the next start ends it in the same sample.
        { "past the end of the pattern", { 67, 14, 4 },
          { on (67, 14 * stepSamples), off (67, 30 * stepSamples), on (67, 30 * stepSamples) } },
    };

    for (const auto& c : cases)
    {
        Sequencer s;
        EXPECT_EQ (s.seq.getSamplesPerStep(), stepSamples);
        s.seq.addNote (c.note.m, c.note.s, c.note.l);
        s.seq.start();
        EXPECT_EQ (s.run (32 * stepSamples - 1), c.expected) << c.name;
    }
}

TEST (NoteSequencer, NotesGoOutOnChannelOneAtVelocity102)
{
    Sequencer s;
    s.seq.addNote (60, 0, 1);
    s.seq.start();
    const auto events = s.run (10);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].channel, 1);
    EXPECT_EQ (events[0].velocity, 102);
}

TEST (NoteSequencer, SixteenStepsTake176400Samples)
{
    Sequencer s;
    s.seq.start();
    s.run (16 * stepSamples - 1);
    EXPECT_EQ (s.seq.getCurrentStep(), 15);
    s.run (1);
    EXPECT_EQ (s.seq.getCurrentStep(), 0);
}

TEST (NoteSequencer, TempoIsLimitedTo30To300)
{
    Sequencer s;
    s.seq.setBPM (10.0f);
    EXPECT_EQ (s.seq.getTempo(), 30.0f);
    s.seq.setBPM (500.0f);
    EXPECT_EQ (s.seq.getTempo(), 300.0f);
}

TEST (NoteSequencer, StopEndsSoundingNotesOnTheNextSample)
{
    Sequencer s;
    s.seq.addNote (60, 0, 4);
    s.seq.addNote (64, 1, 4);
    s.seq.start();
    s.run (stepSamples + 100);

    s.seq.stop();
    const int next = s.now;
    const auto events = s.run (2 * stepSamples);
    const std::vector<Event> expected { off (60, next), off (64, next), { Event::allOff, next, -1, 1, 0 } };
    EXPECT_EQ (events, expected);

    // Nothing more until it starts again, then it starts from step 0.
    EXPECT_TRUE (s.run (20 * stepSamples).empty());
    s.seq.start();
    const auto restarted = s.run (10);
    ASSERT_EQ (restarted.size(), 1u);
    EXPECT_EQ (restarted[0], on (60, s.now - 10));
}

// A faster tempo can move the step end and the gate point behind the counter:
// both still count as reached, so the pattern moves on and no note hangs.
TEST (NoteSequencer, TempoChangeMidNoteNeverLeavesANoteOn)
{
    Sequencer s;
    s.seq.setBPM (30.0f);                 // 44,100 samples per step, gate at 11,025
    s.seq.addNote (60, 0, 1);
    s.seq.start();
    auto events = s.run (5000);
    ASSERT_EQ (events, std::vector<Event> { on (60, 0) });

    s.seq.setBPM (300.0f);                // 4,410 samples per step, gate at 1,103
    events = s.run (1);
    EXPECT_EQ (events, std::vector<Event> { off (60, 5000) });
    EXPECT_EQ (s.seq.getCurrentStep(), 1);

    // Two more cycles start in 40 steps, and each ends its note.
    events = s.run (40 * 4410);
    EXPECT_TRUE (sounding (events).empty());
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.kind == Event::on; }), 2);
}

// Edits while it plays: the note an edit removes ends at once, and only that one,
// even when the removal moves another entry into its place.
TEST (NoteSequencer, EditsEndTheNotesTheyRemove)
{
    Sequencer s;
    s.seq.addNote (60, 0, 8);
    s.seq.addNote (64, 0, 8);
    s.seq.addNote (67, 0, 8);
    s.seq.start();
    s.run (100);

    s.seq.removeNote (0);                 // the entry of 67 moves into index 0 and plays on
    auto events = s.run (1);
    EXPECT_EQ (events, std::vector<Event> { off (60, 100) });

    s.seq.clearPattern();
    events = s.run (1);
    EXPECT_EQ (events, (std::vector<Event> { off (64, 101), off (67, 101) }));

    events = s.run (20 * stepSamples);
    EXPECT_TRUE (events.empty());
}

// A sounding note that an edit shortens, moves or replaces ends with what the
// pattern now holds: at once when no entry of its pitch covers the playing step,
// else at the gate of the entry that does.
TEST (NoteSequencer, ResizedMovedOrReplacedSoundingNotesStillEnd)
{
    struct Case
    {
        const char* name;
        int editAt;                                   // sample of the edit; the note {60, 0, 8} sounds from 0
        std::function<void (NoteSequencer&)> edit;
        std::vector<Event> expected;                  // from the edit to the end of step 15
    };

    const int inStep2 = 2 * stepSamples + 100;
    const Case cases[] = {
        { "shortened to end before the playing step", inStep2, [] (NoteSequencer& q) { q.resizeNote (0, 0, 2); },
          { off (60, inStep2) } },
        { "shortened to end in the playing step", inStep2, [] (NoteSequencer& q) { q.resizeNote (0, 0, 3); },
          { off (60, 2 * stepSamples + gateSamples) } },
        { "lengthened", inStep2, [] (NoteSequencer& q) { q.resizeNote (0, 0, 12); },
          { off (60, 11 * stepSamples + gateSamples) } },
        { "start moved past the playing step", inStep2, [] (NoteSequencer& q) { q.resizeNote (0, 5, 3); },
          { off (60, inStep2), on (60, 5 * stepSamples), off (60, 7 * stepSamples + gateSamples) } },
        { "replaced by a slot load", inStep2, [] (NoteSequencer& q) { q.loadFromSlot (0); },
          { off (60, inStep2), on (64, 4 * stepSamples), off (64, 4 * stepSamples + gateSamples) } },
        { "replaced by its own pitch over the playing step", inStep2,
          [] (NoteSequencer& q) { q.removeNote (0); q.addNote (60, 1, 2); },
          { off (60, 2 * stepSamples + gateSamples) } },
    };

    for (const auto& c : cases)
    {
        Sequencer s;
        s.seq.addNote (64, 4, 1);
        s.seq.saveToSlot (0);
        s.seq.clearPattern();
        s.seq.addNote (60, 0, 8);
        s.seq.start();
        ASSERT_EQ (s.run (c.editAt), std::vector<Event> { on (60, 0) }) << c.name;

        c.edit (s.seq);
        EXPECT_EQ (s.run (16 * stepSamples - c.editAt), c.expected) << c.name;
    }
}

TEST (NoteSequencer, PatternEditing)
{
    NoteSequencer seq;
    EXPECT_EQ (seq.addNote (60, 0, 0), 0);
    EXPECT_EQ (seq.getNote (0).l, 1);

    seq.addNote (62, 2, 3);
    seq.addNote (64, 5, 1);
    seq.removeNote (0);
    EXPECT_EQ (seq.getNoteCount(), 2);
    EXPECT_EQ (seq.getNote (0).m, 64);
    EXPECT_EQ (seq.getNote (1).m, 62);
    EXPECT_EQ (seq.getNote (2).m, -1);

    EXPECT_EQ (seq.findNoteAt (62, 4), 1);
    EXPECT_EQ (seq.findNoteAt (62, 5), -1);
    EXPECT_TRUE (seq.isStepInNote (1, 2));
    EXPECT_FALSE (seq.isStepInNote (2, 2));
    seq.removeNote (7);
    EXPECT_EQ (seq.getNoteCount(), 2);

    seq.clearPattern();
    for (int i = 0; i < NoteSequencer::maxNotes; ++i)
        ASSERT_EQ (seq.addNote (40 + i % 40, i % 16, 1), i);
    EXPECT_EQ (seq.addNote (60, 0, 1), -1);
    EXPECT_EQ (seq.getNoteCount(), NoteSequencer::maxNotes);
}

TEST (NoteSequencer, SlotsKeepAndRecallPatterns)
{
    NoteSequencer seq;
    seq.addNote (60, 0, 2);
    seq.setBaseNote (36);
    seq.saveToSlot (3);
    seq.saveToSlot (8);                   // ignored

    seq.clearPattern();
    seq.setBaseNote (48);
    seq.loadFromSlot (4);                 // never saved: ignored
    EXPECT_EQ (seq.getNoteCount(), 0);
    seq.loadFromSlot (3);
    EXPECT_EQ (seq.getNoteCount(), 1);
    EXPECT_EQ (seq.getNote (0).m, 60);
    EXPECT_EQ (seq.getBaseNote(), 36);
}

//==============================================================================
TEST (NoteSequencerFile, SavedSlotsRoundTripThroughTheFile)
{
    TempHome home;
    NoteSequencer a;
    a.addNote (60, 0, 2);
    a.addNote (67, 14, 4);
    a.setBaseNote (36);
    a.saveToSlot (2);
    a.clearPattern();
    a.addNote (72, 5, 1);
    a.saveToSlot (6);
    ASSERT_TRUE (a.savePatterns());

    EXPECT_EQ (NoteSequencer::getPatternsFile(), home.zelnFolder().getChildFile ("seq_patterns.xml"));
    const auto text = NoteSequencer::getPatternsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<Slot index=\"2\" baseNote=\"36\" noteCount=\"2\">")) << text;

    NoteSequencer b;
    b.loadPatterns();
    EXPECT_FALSE (b.getSlot (0).saved);
    ASSERT_TRUE (b.getSlot (2).saved);
    ASSERT_TRUE (b.getSlot (6).saved);
    EXPECT_EQ (b.getSlot (2).baseNote, 36);
    EXPECT_EQ (b.getSlot (2).pattern.count, 2);
    EXPECT_EQ (b.getSlot (2).pattern.notes[1].m, 67);
    EXPECT_EQ (b.getSlot (2).pattern.notes[1].s, 14);
    EXPECT_EQ (b.getSlot (2).pattern.notes[1].l, 4);
    EXPECT_EQ (b.getSlot (6).pattern.notes[0].m, 72);

    // Only saved slots are written.
    const auto root = juce::parseXML (NoteSequencer::getPatternsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), 2);
}

TEST (NoteSequencerFile, OddEntriesAreSkippedLimitedOrReadAsSlots)
{
    TempHome home;
    juce::String notes;
    for (int k = 0; k < 200; ++k)
        notes << "<N m=\"60\" s=\"" << (k % 16) << "\" l=\"1\"/>";
    home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (
        "<SeqPatterns>"
        "<Slot index=\"8\" baseNote=\"30\" noteCount=\"1\"><N m=\"50\"/></Slot>"
        "<Slot index=\"1\" baseNote=\"40\" noteCount=\"200\">" + notes + "</Slot>"
        "<Pattern index=\"5\" noteCount=\"3\"><X m=\"61\" s=\"2\"/><X m=\"62\"/></Pattern>"
        "</SeqPatterns>");

    NoteSequencer seq;
    seq.loadPatterns();
    for (int slot : { 0, 2, 3, 4, 6, 7 })
        EXPECT_FALSE (seq.getSlot (slot).saved) << slot;
    EXPECT_EQ (seq.getSlot (1).pattern.count, 128);
    EXPECT_EQ (seq.getSlot (1).baseNote, 40);
    ASSERT_TRUE (seq.getSlot (5).saved);
    EXPECT_EQ (seq.getSlot (5).baseNote, 48);
    EXPECT_EQ (seq.getSlot (5).pattern.count, 2);     // the two entries listed, not the three counted
    EXPECT_EQ (seq.getSlot (5).pattern.notes[0].m, 61);
    EXPECT_EQ (seq.getSlot (5).pattern.notes[0].s, 2);
    EXPECT_EQ (seq.getSlot (5).pattern.notes[1].l, 1);
    EXPECT_EQ (seq.getSlot (5).pattern.notes[2].m, -1);
}

// A stored base note is held to the range the Oct buttons keep; a missing one is the initial 48.
TEST (NoteSequencerFile, StoredBaseNotesAreHeldToThePianoRollsRange)
{
    struct Case
    {
        const char* stored;     // null: no attribute
        int loaded;
    };
    const Case cases[NoteSequencer::numSlots] {
        { "-1000", 12 }, { "2147483647", 96 }, { "11", 12 }, { "97", 96 },
        { "12", 12 }, { "96", 96 }, { "50", 50 }, { nullptr, 48 },
    };

    TempHome home;
    juce::String text ("<SeqPatterns>");
    for (int slot = 0; slot < NoteSequencer::numSlots; ++slot)
    {
        text << "<Slot index=\"" << slot << "\" noteCount=\"0\"";
        if (cases[slot].stored != nullptr)
            text << " baseNote=\"" << cases[slot].stored << "\"";
        text << "/>";
    }
    home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (text + "</SeqPatterns>");

    NoteSequencer seq;
    seq.loadPatterns();
    for (int slot = 0; slot < NoteSequencer::numSlots; ++slot)
    {
        SCOPED_TRACE (cases[slot].stored != nullptr ? cases[slot].stored : "missing");
        EXPECT_EQ (seq.getSlot (slot).baseNote, cases[slot].loaded);
        seq.loadFromSlot (slot);
        EXPECT_EQ (seq.getBaseNote(), cases[slot].loaded);
    }
}

// A note number from the file outside MIDI's range is dropped: it is never played and takes no
// place in the pattern.
TEST (NoteSequencerFile, NoteNumbersOutsideMidiAreNeverPlayed)
{
    TempHome home;
    home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (
        "<SeqPatterns><Slot index=\"0\" noteCount=\"3\">"
        "<N m=\"300\" s=\"0\" l=\"1\"/><N m=\"-7\" s=\"0\" l=\"1\"/><N m=\"64\" s=\"0\" l=\"1\"/>"
        "</Slot></SeqPatterns>");

    Sequencer s;
    s.seq.loadPatterns();
    s.seq.loadFromSlot (0);
    EXPECT_EQ (s.seq.getNoteCount(), 1);
    EXPECT_EQ (s.seq.getNote (0).m, 64);
    s.seq.start();
    EXPECT_EQ (s.run (stepSamples), (std::vector<Event> { on (64, 0), off (64, gateSamples) }));
}

// A slot holds the notes its file lists, no more than it counts (without a count, no more than a
// pattern holds), and only those a pattern can hold: the notes the slot held before never come back to play, a note without a step to start
// on or a length is dropped, and one that runs far past the pattern's end is cut to the length
// at which every longer note plays alike. Numbers beyond int are read as beyond, never wrapped.
TEST (NoteSequencerFile, ASlotHoldsTheValidNotesItsFileListsAndPlaysOnlyThose)
{
    using Notes = std::vector<std::tuple<int, int, int>>;
    constexpr int cycle = NoteSequencer::numSteps * stepSamples;
    auto at = [] (int step, int extra = 0) { return step * stepSamples + extra; };
    // One note of a step at step 2, over two cycles.
    const std::vector<Event> step2Twice { on (64, at (2)), off (64, at (2, gateSamples)),
                                          on (64, cycle + at (2)), off (64, cycle + at (2, gateSamples)) };
    const juce::String step2Note ("<N m=\"64\" s=\"2\" l=\"1\"/>");

    struct Case
    {
        const char* what;
        juce::String slots;
        Notes held;
        std::vector<Event> played;          // over two cycles
    };
    const Case cases[] {
        { "a count with no notes", "<Slot index=\"0\" noteCount=\"128\"/>", {}, {} },
        { "fewer notes than the count", "<Slot index=\"0\" noteCount=\"5\">" + step2Note + "</Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "no count: every note it lists that a pattern can hold",
          "<Slot index=\"0\"><N m=\"300\" s=\"0\" l=\"1\"/><N m=\"60\" s=\"0\" l=\"0\"/>" + step2Note + "</Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "more notes than the count",
          "<Slot index=\"0\" noteCount=\"1\">" + step2Note + "<N m=\"65\" s=\"3\" l=\"1\"/></Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "a negative length", "<Slot index=\"0\" noteCount=\"2\"><N m=\"60\" s=\"0\" l=\"-5\"/>" + step2Note + "</Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "a zero length", "<Slot index=\"0\" noteCount=\"2\"><N m=\"60\" s=\"0\" l=\"0\"/>" + step2Note + "</Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "starts off the steps",
          "<Slot index=\"0\" noteCount=\"3\"><N m=\"60\" s=\"16\" l=\"1\"/><N m=\"61\" s=\"-1\" l=\"3\"/>" + step2Note + "</Slot>",
          { { 64, 2, 1 } }, step2Twice },
        { "numbers beyond int",
          "<Slot index=\"0\" noteCount=\"5\"><N m=\"60\" s=\"0\" l=\"-2147483648\"/><N m=\"61\" s=\"2147483647\" l=\"1\"/>"
          "<N m=\"4294967356\" s=\"0\" l=\"1\"/><N m=\"62\" s=\"4294967297\" l=\"1\"/>" + step2Note + "</Slot>"
          "<Slot index=\"4294967296\" noteCount=\"1\"><N m=\"70\" s=\"0\" l=\"1\"/></Slot>",
          { { 64, 2, 1 } }, step2Twice },
        // Past the end a note sounds until its next start: at each start the last one ends.
        { "lengths far past the end",
          "<Slot index=\"0\" noteCount=\"3\"><N m=\"60\" s=\"15\" l=\"2147483647\"/>"
          "<N m=\"62\" s=\"0\" l=\"99999999999999999999999\"/><N m=\"67\" s=\"14\" l=\"4\"/></Slot>",
          { { 60, 15, 17 }, { 62, 0, 17 }, { 67, 14, 4 } },
          { on (62, 0), on (67, at (14)), on (60, at (15)), off (62, cycle), on (62, cycle),
            off (67, cycle + at (14)), on (67, cycle + at (14)), off (60, cycle + at (15)), on (60, cycle + at (15)) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempHome home;
        home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText ("<SeqPatterns>" + c.slots + "</SeqPatterns>");

        // The slot held five notes before the file was read.
        Sequencer s;
        for (int k = 0; k < 5; ++k)
            s.seq.addNote (40 + k, k, 1);
        s.seq.saveToSlot (0);
        s.seq.clearPattern();

        s.seq.loadSlotFromFile (0);
        const auto& slot = s.seq.getSlot (0).pattern;
        Notes held;
        for (int k = 0; k < slot.count; ++k)
            held.emplace_back (slot.notes[(size_t) k].m, slot.notes[(size_t) k].s, slot.notes[(size_t) k].l);
        EXPECT_EQ (held, c.held);
        EXPECT_EQ (s.seq.getNoteCount(), slot.count);
        s.seq.start();
        EXPECT_EQ (s.run (2 * cycle - 1), c.played);
    }
}

TEST (NoteSequencerFile, MissingMalformedOrForeignFileLoadsNothingAndLosesNothing)
{
    const char* contents[] = {
        nullptr,                                           // missing
        "<SeqPatterns><Slot index=\"1\" noteCount=\"1\">",  // cut short
        "<Other><Slot index=\"1\" noteCount=\"0\"/></Other>",
        "<SeqPatterns/>",
        "not xml at all",
    };

    for (const char* text : contents)
    {
        TempHome home;
        if (text != nullptr)
            home.makeZelnFolder().getChildFile ("seq_patterns.xml").replaceWithText (text);

        NoteSequencer seq;
        seq.addNote (60, 0, 1);
        seq.saveToSlot (1);
        seq.loadPatterns();
        EXPECT_TRUE (seq.getSlot (1).saved) << (text ? text : "missing");
        EXPECT_EQ (seq.getSlot (1).pattern.count, 1) << (text ? text : "missing");
        EXPECT_EQ (seq.getSlot (1).pattern.notes[0].m, 60);
        EXPECT_FALSE (home.zelnFolder().isDirectory() && text == nullptr) << "a reader created the folder";
    }
}

// A write that fails part-way (here at the file-size limit, as on a full disk)
// leaves the slots saved before in place. The limit falls in the last piece the
// stream writes, where a short write raises no error of its own.
TEST (NoteSequencerFile, FailedWriteLeavesThePreviousFileIntact)
{
    TempHome home;
    NoteSequencer seq;
    seq.addNote (60, 0, 1);
    seq.saveToSlot (0);
    ASSERT_TRUE (seq.savePatterns());
    const auto file = NoteSequencer::getPatternsFile();
    const auto before = file.loadFileAsString();

    for (int i = 0; i < NoteSequencer::maxNotes - 1; ++i)
        seq.addNote (40 + i % 40, i % 16, 2);
    for (int slot = 0; slot < NoteSequencer::numSlots; ++slot)
        seq.saveToSlot (slot);

    juce::int64 fullSize = 0;
    {
        TempHome elsewhere;
        ASSERT_TRUE (seq.savePatterns());
        fullSize = NoteSequencer::getPatternsFile().getSize();
    }
    ASSERT_GT (fullSize, 20000);

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = (rlim_t) fullSize - 10;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    const bool saved = seq.savePatterns();
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "a temporary file was left";

    NoteSequencer reader;
    reader.loadPatterns();
    EXPECT_EQ (reader.getSlot (0).pattern.count, 1);
}

} // namespace NoteSequencerTests
