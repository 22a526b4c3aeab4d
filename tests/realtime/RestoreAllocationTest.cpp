#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "HostBlocks.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/StateChunks.h"

#include <string>
#include <vector>

namespace RestoreAllocationTests
{

namespace
{
juce::MemoryBlock chunkWithRack (const char* order, const char* indices)
{
    return testsupport::rackChunk (order, indices,
                                   { { "wf1Depth", 1.0f }, { "reverbMix", 0.4f }, { "delayMix", 0.4f }, { "magSpeed0", 0.7f } });
}
} // namespace

// What a restore leaves the audio thread to do, the rack's effect order, its switches from the
// presence parameters, Mono, the extra oscillators and the wave followers' own frames, is
// carried out at the next blocks without one heap call; so is the host switching effects by
// their presence parameters, and the editor handing its rack over between blocks.
TEST (RealTimeRestore, TheRestoredRackAndTheFollowerFramesMakeNoHeapCall)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 4096);
    p.prepareToPlay (48000.0, 4096);

    const juce::MemoryBlock chunks[] { chunkWithRack ("R,D,M,E,H,H,C,F,3,G", "0,0,0,1,0,1,0,0,0,0"),
                                       chunkWithRack ("", ""), chunkWithRack ("H,G,R", "2,0,0") };
    const std::string racks[] { "GDRC", "HHEM", "" };
    const std::vector<int> indices { 0, 1, 0, 0 };
    const int blockSizes[] { 256, 64, 1024, 4096 };

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto* reverbOn = p.apvts.getParameter ("reverbEnabled");
    auto* delayOn = p.apvts.getParameter ("delayEnabled");

    AllocationCounter::reset();
    int followerMeasured = 0;
    for (int block = 0; block < 360; ++block)
    {
        // A host restore runs on the message thread between blocks and may allocate.
        if (block % 60 == 0)
            p.setStateInformation (chunks[(size_t) (block / 60) % 3].getData(), (int) chunks[(size_t) (block / 60) % 3].getSize());

        const int n = hostblocks::prepareBlock (block, blockSizes, 4, buffer, midi);
        {
            AllocationCounter::Scope counting;
            if (block % 60 == 30)
            {
                const auto& rack = racks[(size_t) (block / 60) % 3];
                p.setRackSound (RackSound::fromOrder (rack.data(), indices.data(), (int) rack.size()));
            }
            // The host's automation arrives on the audio thread, as its wrapper hands it over.
            reverbOn->setValueNotifyingHost (block % 7 < 4 ? 1.0f : 0.0f);
            delayOn->setValueNotifyingHost (block % 11 < 5 ? 1.0f : 0.0f);
            p.processBlock (buffer, midi);
        }
        followerMeasured += p.waveFollowers[0].reference.load() >= 0.0f ? 1 : 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
    EXPECT_GT (followerMeasured, 0) << "the followers' own frames ran";
}

} // namespace RestoreAllocationTests
