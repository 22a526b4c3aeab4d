#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/StepSequencer.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

#include <atomic>
#include <thread>

namespace StepSequencerConcurrentTests
{

namespace
{
constexpr int blockSize = 512;
constexpr double editSeconds = 2.0;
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

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> noteOns { 0 }, strayPitches { 0 }, unpaired { 0 };
    std::array<bool, NoteSequencer::numMidiNotes> sounding {};

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        while (! done.load())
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
                    ++noteOns;
                // Each pitch alternates: on, off, on, off ...
                if (sounding[(size_t) pitch] == m.isNoteOn())
                    ++unpaired;
                sounding[(size_t) pitch] = m.isNoteOn();
            }
            ++blocks;
        }
    });

    juce::Random random (22);
    const auto until = juce::Time::getMillisecondCounterHiRes() + editSeconds * 1000.0;
    for (int round = 0; juce::Time::getMillisecondCounterHiRes() < until; ++round)
    {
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

        if (round % 64 == 0)
            std::this_thread::yield();
    }

    if (! roll.isRunning())
        testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f });
    testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f });
    ASSERT_FALSE (roll.isRunning());

    // Two more blocks: the stop is carried out in the first.
    const int stoppedAt = blocks.load();
    while (blocks.load() < stoppedAt + 2)
        std::this_thread::yield();
    done = true;
    audio.join();

    EXPECT_GT (noteOns.load(), 0);
    EXPECT_EQ (strayPitches.load(), 0);
    EXPECT_EQ (unpaired.load(), 0);
    for (int pitch = 0; pitch < NoteSequencer::numMidiNotes; ++pitch)
        EXPECT_FALSE (sounding[(size_t) pitch]) << "note " << pitch << " never got its note-off";
}

} // namespace StepSequencerConcurrentTests
