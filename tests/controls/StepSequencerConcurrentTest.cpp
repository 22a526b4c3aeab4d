#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/StepSequencer.h"
#include "support/MouseEvents.h"
#include "support/Progress.h"
#include "support/Render.h"

namespace StepSequencerConcurrentTests
{

namespace
{
constexpr int blockSize = 512;
// Every few rounds wait for a block, so that edits and blocks surely meet; the rounds go on
// until notes have been heard too.
constexpr int editRounds = testsupport::underThreadSanitizer ? 200 : 4000, roundsPerBlock = 8;
constexpr int notesHeard = 20;
} // namespace

// The piano roll edits, loads slots and toggles Play on this (the message) thread
// while another thread plays the pattern at 120 bpm. The audio side must only
// ever see whole notes of the pitches drawn, and after the final stop every
// note-on must have had its note-off. Runs under ThreadSanitizer too.
TEST (StepSequencerConcurrent, EditsLoadsAndPlayWhileTheAudioThreadAdvances)
{
    TempHome home;
    StepSequencer roll;
    roll.setSize (520, 260);
    roll.prepare (44100.0);

    const int lowest = roll.getBaseNote(), highest = lowest + StepSequencer::numRows - 1;
    roll.addNote (lowest, 0, 4);
    roll.addNote (lowest + 4, 4, 2);
    roll.saveToSlot (0);
    roll.clearPattern();
    roll.addNote (lowest + 7, 2, 8);
    roll.addNote (highest, 15, 3);        // runs past the pattern's end
    roll.saveToSlot (1);

    testsupport::ProgressCount noteOns;
    int strayPitches = 0, unpaired = 0;
    std::array<bool, NoteSequencer::numMidiNotes> sounding {};

    testsupport::RoundThread audio ([&, midi = juce::MidiBuffer()]() mutable
    {
        midi.clear();
        roll.setBPM (120.0f);
        for (int i = 0; i < blockSize; ++i)
            roll.advance (midi, i);

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (! m.isNoteOnOrOff())
                continue;
            const int pitch = m.getNoteNumber();
            if (pitch < lowest || pitch > highest)
                ++strayPitches;
            if (m.isNoteOn())
                noteOns.add();
            // Each pitch alternates: on, off, on, off ...
            if (sounding[(size_t) pitch] == m.isNoteOn())
                ++unpaired;
            sounding[(size_t) pitch] = m.isNoteOn();
        }
    });

    juce::Random random (22);
    const testsupport::Deadline deadline;
    for (int round = 0; round < editRounds || noteOns.get() < notesHeard; ++round)
    {
        ASSERT_FALSE (deadline.passed()) << noteOns.get() << " notes heard in " << round << " rounds";
        if (round % roundsPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());

        const auto grid = roll.getGridArea().toFloat();
        const auto anywhere = [&]
        {
            return juce::Point<float> (grid.getX() + random.nextFloat() * grid.getWidth(),
                                       grid.getY() + random.nextFloat() * grid.getHeight());
        };

        switch (random.nextInt (8))
        {
            case 0: testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f }); break;
            case 1: testsupport::click (roll.getSlotButton (random.nextInt (2)), { 5.0f, 5.0f }); break;
            case 2: testsupport::render (roll); break;
            default:
            {
                testsupport::MouseGesture gesture (roll, anywhere());
                gesture.dragTo ({ anywhere().x, 0.0f }).release();
                break;
            }
        }
    }

    if (! roll.isRunning())
        testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f });
    testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f });
    ASSERT_FALSE (roll.isRunning());

    // Two more blocks: the stop is carried out in the first.
    ASSERT_TRUE (audio.waitForMore (2));
    audio.stop();

    EXPECT_EQ (strayPitches, 0);
    EXPECT_EQ (unpaired, 0);
    for (int pitch = 0; pitch < NoteSequencer::numMidiNotes; ++pitch)
        EXPECT_FALSE (sounding[(size_t) pitch]) << "note " << pitch << " never got its note-off";
}

} // namespace StepSequencerConcurrentTests
