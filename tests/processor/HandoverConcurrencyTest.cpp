#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"
#include "support/Progress.h"

#include <thread>

namespace HandoverConcurrencyTests
{

namespace
{

constexpr int numWriters = 3;
constexpr int firstSlot = 0;
constexpr int numSlots = 13;
// Each writer's edits, in batches that each wait for a pass of the reader, so that the two meet.
constexpr int editsPerWriter = testsupport::underThreadSanitizer ? 5000 : 20000, editsPerPass = 100;

// Every mapping a writer creates carries an amount derived from its source and
// slot, so a reader can tell a whole record from one mixed of two writes.
float amountFor (int source, int slot) { return 0.001f * (float) source + 0.1f + 0.00001f * (float) slot; }

} // namespace

// Message-thread writers add and remove mappings and log while a simulated audio
// thread reads the same slots through the parameter cache. No reader may ever see
// a half-written mapping, and every value must stay within what whole mappings allow.
TEST (Handover, MappingsStayWholeUnderConcurrentWritersAndAnAudioReader)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    processor->prepareToPlay (48000.0, 512);
    auto& router = processor->router;

    for (int s = 0; s < ModulationRouter::numSources; ++s)
        router.sourceBuffers[(size_t) s].fill (1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> tornReads { 0 }, outOfBounds { 0 };
    testsupport::ProgressCount readerLoops;

    std::vector<std::thread> writers;
    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&, w]
        {
            juce::Random rng (w + 1);
            const juce::String channel ("concurrency" + juce::String (w));
            for (int edit = 0; edit < editsPerWriter; ++edit)
            {
                if (edit % editsPerPass == 0 && ! readerLoops.waitForMore (1, "reader pass"))
                    break;
                const int slot = firstSlot + rng.nextInt (numSlots);
                const int source = rng.nextInt (ModulationRouter::numSources);
                switch (rng.nextInt (4))
                {
                    case 0:
                    case 1: router.addMapping (source, slot, amountFor (source, slot)); break;
                    case 2: router.removeMapping (source, slot); break;
                    default: router.clearMappingsForParam (slot); break;
                }
                if (DebugLog::masterEnabled.load())
                    DebugLog::log (channel.toRawUTF8(), "slot " + juce::String (slot));
            }
        });

    std::thread audio ([&]
    {
        // Worst case per entry: eight mappings of source 42 at amount 0.142.
        const float maxModulation = 8.0f * amountFor (42, numSlots);
        while (! stop.load())
        {
            for (int slot = firstSlot; slot < firstSlot + numSlots; ++slot)
            {
                const auto* table = router.getMappings (slot);
                for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
                {
                    const auto m = table->get (i);
                    if (m.active && (m.targetSlot != slot || m.amount != amountFor (m.source, slot)))
                        tornReads.fetch_add (1);
                }

                auto& entry = processor->paramCache.entryForSlot (slot);
                for (const float v : { entry.readImmediate(), entry.read() })
                {
                    const float modulation = (v - entry.rawValue) / entry.range;
                    if (! std::isfinite (v) || modulation < -1e-4f || modulation > maxModulation + 1e-4f)
                        outOfBounds.fetch_add (1);
                }
            }
            readerLoops.add();
        }
    });

    for (auto& t : writers)
        t.join();
    stop = true;
    audio.join();

    EXPECT_GE (readerLoops.get(), editsPerWriter / editsPerPass);
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (outOfBounds.load(), 0);

    // Whatever the writers left behind is a consistent table.
    for (int slot = firstSlot; slot < firstSlot + numSlots; ++slot)
    {
        int active = 0;
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            active += router.getMappings (slot)->get (i).active ? 1 : 0;
        EXPECT_EQ (active, router.getMappingCount (slot));
    }
}

// Two plug-in instances, each on an audio thread of its own, share nothing that
// either writes: the ThreadSanitizer job runs this to catch process-wide state.
TEST (Handover, TwoInstancesPlayOnTheirOwnAudioThreads)
{
    TempHome home;
    constexpr int blocks = 200;
    constexpr int blockSize = 256;

    auto play = [] (ZelnProcessor& p, int firstNote, std::atomic<int>& nonFinite)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + b / 20, (juce::uint8) 100), 0);
            if (b % 20 == 15)
                midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + b / 20), 0);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        }
    };

    std::array<std::unique_ptr<ZelnProcessor>, 2> instances;
    for (auto& p : instances)
    {
        p = std::make_unique<ZelnProcessor>();
        p->setRateAndBufferSizeDetails (48000.0, blockSize);
        p->prepareToPlay (48000.0, blockSize);
        p->apvts.getParameter ("oscShape")->setValueNotifyingHost (2.0f / 7.0f);
    }

    std::atomic<int> nonFinite { 0 };
    std::thread first ([&] { play (*instances[0], 48, nonFinite); });
    std::thread second ([&] { play (*instances[1], 60, nonFinite); });
    first.join();
    second.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_TRUE (instances[0]->synth.audioCapReady.load());
    EXPECT_TRUE (instances[1]->synth.audioCapReady.load());
}

// The editor rewrites a large record whole while the audio thread follows it:
// every copy the reader takes is one the writer finished, and copies never go
// back in time. The reader never waits, so it keeps going until the last one.
TEST (Handover, TripleBufferHandsOverWholeCopiesInOrder)
{
    struct Record
    {
        std::array<int, 400> words {};
    };
    constexpr int numCopies = 100000;

    handover::TripleBuffer<Record> buffer;
    std::atomic<int> mixed { 0 }, backwards { 0 }, pulls { 0 };

    std::thread reader ([&]
    {
        int last = 0;
        while (last < numCopies)
        {
            if (! buffer.pull())
                continue;
            pulls.fetch_add (1);
            const auto& r = buffer.readBuffer();
            const int first = r.words[0];
            if (std::any_of (r.words.begin(), r.words.end(), [first] (int w) { return w != first; }))
                mixed.fetch_add (1);
            if (first < last)
                backwards.fetch_add (1);
            last = first;
        }
    });

    for (int n = 1; n <= numCopies; ++n)
    {
        buffer.writeBuffer().words.fill (n);
        buffer.publish();
    }
    reader.join();

    EXPECT_GT (pulls.load(), 0);
    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
}

// The piano roll edits, starts and stops the note sequencer while the audio
// thread plays it. Each stop must find every note it started already ended by
// its own note-off or ended now: no edit may strand a sounding note.
TEST (Handover, NoteSequencerEditsWhilePlayingStrandNoNote)
{
    constexpr int numEdits = 20000;
    constexpr int block = 256;

    NoteSequencer seq;
    seq.prepare (48000.0);
    std::atomic<bool> editing { true };
    std::atomic<int> strandedAtStop { 0 }, stops { 0 }, badEvents { 0 }, blocksDone { 0 };

    std::thread audio ([&]
    {
        std::array<int, 128> sounding {};
        juce::MidiBuffer midi;
        midi.ensureSize (65536);
        bool lastRound = false;
        while (! lastRound)
        {
            lastRound = ! editing.load();
            midi.clear();
            seq.setBPM (300.0f);
            for (int i = 0; i < block; ++i)
                seq.advance (midi, i);

            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                if (m.getChannel() != 1)
                    badEvents.fetch_add (1);
                if (m.isNoteOn())
                    ++sounding[(size_t) m.getNoteNumber()];
                else if (m.isNoteOff())
                {
                    if (--sounding[(size_t) m.getNoteNumber()] < 0)
                        badEvents.fetch_add (1);
                }
                else if (m.isController() && m.getControllerNumber() == NoteSequencer::allNotesOffController)
                {
                    stops.fetch_add (1);
                    if (std::any_of (sounding.begin(), sounding.end(), [] (int n) { return n != 0; }))
                        strandedAtStop.fetch_add (1);
                    sounding.fill (0);
                }
            }
            blocksDone.fetch_add (1);
        }
    });

    juce::Random rng (3);
    for (int edit = 0; edit < numEdits; ++edit)
    {
        switch (rng.nextInt (10))
        {
            case 0: seq.start(); break;
            case 1: seq.stop(); break;
            case 2: seq.clearPattern(); break;
            case 3: seq.saveToSlot (rng.nextInt (NoteSequencer::numSlots)); break;
            case 4: seq.loadFromSlot (rng.nextInt (NoteSequencer::numSlots)); break;
            case 5:
            case 6: if (seq.getNoteCount() > 0) seq.removeNote (rng.nextInt (seq.getNoteCount())); break;
            default: seq.addNote (36 + rng.nextInt (60), rng.nextInt (16), 1 + rng.nextInt (4)); break;
        }
        // Now and then let the audio thread play a block, so edits meet playback.
        if (edit % 20 == 0)
            for (const int seen = blocksDone.load(); blocksDone.load() == seen;)
                std::this_thread::yield();
    }
    seq.stop();
    editing = false;
    audio.join();

    EXPECT_GT (stops.load(), 1);
    EXPECT_EQ (strandedAtStop.load(), 0);
    EXPECT_EQ (badEvents.load(), 0);
}

} // namespace HandoverConcurrencyTests
