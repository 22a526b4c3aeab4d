#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

namespace ModulationSourcesAllocationTests
{

// The modulation sources and the note sequencer on the audio thread: LFOs
// followed per sample, per-voice LFOs, synced and per-note step sequencers and a
// dense sequencer pattern that the editor keeps rewriting. With the debug log on
// but its "note" channel off, no line is built and processBlock never allocates.
TEST (RealTimeSources, ModulationSourcesAndNoteSequencerAllocateNothing)
{
    TempHome home;
    DebugLog::getInstance().enableChannel ("note", false);
    ASSERT_TRUE (DebugLog::masterEnabled.load());

    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 4096);
    p.prepareToPlay (48000.0, 4096);

    auto set = [&p] (const char* id, float normalised) { p.apvts.getParameter (id)->setValueNotifyingHost (normalised); };
    for (int n = 1; n <= 8; ++n)
    {
        set (("lfo" + juce::String (n) + "Depth").toRawUTF8(), 1.0f);
        set (("lfo" + juce::String (n) + "Retrig").toRawUTF8(), 1.0f);
    }
    set ("lfo3PerVoice", 1.0f);
    set ("stepSeqPerNote", 1.0f);
    set ("stepSeq1NoteSyncBeat", 0.25f);
    set ("stepSeq2Swing", 0.9f);
    set ("stepSeq3Smooth", 0.5f);
    p.router.addMapping (2, ParamCache::slotForId ("lfo2Speed"), 0.5f);
    p.router.addMapping (5, ParamCache::slotForId ("lfo3Depth"), 0.5f);
    p.router.addMapping (6, ParamCache::slotForId ("pitch"), 0.1f);
    p.router.addMapping (20, ParamCache::slotForId ("gain"), 0.2f);
    p.globalLfos[4].setBeatSync (0.5, 0.0);

    auto& seq = p.stepSequencer;
    for (int step = 0; step < 16; ++step)
        for (int k = 0; k < 6; ++k)
            seq.addNote (48 + (step * 7 + k * 5) % 36, step, 1 + k % 3);
    seq.start();

    const int blockSizes[] = { 64, 512, 4096 };
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random rng (11);

    AllocationCounter::reset();
    for (int block = 0; block < 360; ++block)
    {
        const int n = blockSizes[block % 3];
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        if (block % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 30, (juce::uint8) 90), rng.nextInt (n));

        // The piano roll edits while the sequencer plays.
        if (block % 7 == 0 && seq.getNoteCount() > 0)
            seq.removeNote (rng.nextInt (seq.getNoteCount()));
        if (block % 7 == 3)
            seq.addNote (48 + rng.nextInt (36), rng.nextInt (16), 1 + rng.nextInt (4));
        if (block == 300)
            seq.stop();
        if (block == 320)
            seq.start();

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        ASSERT_TRUE (midi.isEmpty());
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);

    processor.reset();
    DebugLog::shutdown();
}

} // namespace ModulationSourcesAllocationTests
