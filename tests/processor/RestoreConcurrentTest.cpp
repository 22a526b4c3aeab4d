#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/Progress.h"
#include "support/StateChunks.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace RestoreConcurrentTests
{

namespace
{
juce::MemoryBlock chunkWithRack (const char* order, const char* indices)
{
    return testsupport::rackChunk (order, indices, { { "wf1Depth", 1.0f }, { "reverbMix", 0.5f }, { "unisonVoices", 3.0f },
                                                     { "extraOsc1Blend", 0.5f } });
}

constexpr int blockSize = 256;
} // namespace

// Host restores of racks with effects, Mono, extra oscillators and wave followers, the host's
// presence switches, saves and the editor's rack hand-over, all on the message thread while the
// audio thread plays: every sample stays finite, and once the last restore (an empty rack) has
// been taken, the chain runs no stage. Under ThreadSanitizer (scripts/tsan.sh) no hand-over races.
TEST (RestoreConcurrent, RestoresWhileAudioRuns)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    const juce::MemoryBlock chunks[] { chunkWithRack ("R,D,M,E,H,H", "0,0,0,0,0,1"), chunkWithRack ("C,G,H", "0,0,2"),
                                       chunkWithRack ("", "") };
    long nonFinite = 0;
    testsupport::RoundThread audio ([&, buffer = juce::AudioBuffer<float> (2, blockSize), midi = juce::MidiBuffer(), block = 0]() mutable
    {
        midi.clear();
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, (juce::uint8) 100), 0);
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        // The wrapper holds the callback lock around a block and plays silence while suspended.
        {
            const juce::ScopedLock lock (p.getCallbackLock());
            if (p.isSuspended())
                buffer.clear();
            else
                p.processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    ++nonFinite;
        ++block;
        // Leaves the callback lock free for a while, as a host's audio thread between its periods.
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    });

    const std::string rack = "DRC";
    const int indices[] { 0, 0, 0 };
    for (int round = 0; round < 60; ++round)
    {
        testsupport::load (p, chunks[(size_t) round % 3]);
        p.apvts.getParameter ("chorusEnabled")->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
        if (round % 4 == 1)
            p.setRackSound (RackSound::fromOrder (rack.data(), indices, (int) rack.size()));
        if (round % 5 == 2)
            testsupport::save (p);
        ASSERT_TRUE (audio.waitForMore (3));
    }

    testsupport::load (p, chunks[2]);
    ASSERT_TRUE (audio.waitForMore (ZelnProcessor::restoreSilentBlocks + 3));
    audio.stop();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (p.effectsChain.getNumStages(), 0);
    EXPECT_FALSE (p.monoSpawned.load());
    EXPECT_FALSE (p.anyWaveFollowerRunning());
}

} // namespace RestoreConcurrentTests
