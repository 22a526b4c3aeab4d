#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "HostBlocks.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/StateChunks.h"

#include <cmath>

namespace FreezeAllocationTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 4096;
constexpr int restoredLoop = 300000;   // spans many of the loop's pages

// A frozen state with a loop, as a host or a preset hands it over.
juce::MemoryBlock frozenChunk (ZelnProcessor& p)
{
    std::vector<float> loop ((size_t) restoredLoop);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = 0.5f * std::sin (0.01f * (float) i);

    auto state = p.getFullState();
    state.setProperty ("freezeActive", true, nullptr);
    state.setProperty ("freezeBufL", StateRestore::encodeFloats (loop.data(), loop.size()), nullptr);
    state.setProperty ("freezeBufR", StateRestore::encodeFloats (loop.data(), loop.size()), nullptr);
    return testsupport::chunkOf (state);
}

} // namespace

// The freeze buffers come from prepareToPlay alone. On the audio thread the freeze loop
// records, freezes, plays, follows host changes, takes resets and applies restored loops
// (decoded before, on the message thread) without one heap call.
TEST (RealTimeFreeze, BuffersComeFromPrepareAndTheAudioThreadNeverAllocates)
{
    TempHome home;
    testsupport::HostTransport host;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    auto& freeze = p.effectsChain.getFreeze();
    EXPECT_FALSE (freeze.hasBuffers());

    // As hosts often do, the state arrives before the processor is prepared.
    const auto chunk = frozenChunk (p);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (freeze.hasBuffers());

    p.setRateAndBufferSizeDetails (sampleRate, largestBlock);
    p.prepareToPlay (sampleRate, largestBlock);
    ASSERT_TRUE (freeze.hasBuffers());
    const float* left = freeze.rawChannel (0);
    const float* right = freeze.rawChannel (1);
    p.setPlayHead (&host);
    host.play();

    const int blockSizes[] = { 64, 512, 4096, 1 };
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int frozenBlocks = 0;

    AllocationCounter::reset();
    for (int block = 0; block < 400; ++block)
    {
        const int n = hostblocks::prepareBlock (block, blockSizes, 4, buffer, midi);

        // A restore mid-run: decoding allocates, on the message thread, outside the count.
        if (block == 250)
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        // The message thread's side, between blocks: the Freeze button, a reset of the
        // master effects, and the host's transport.
        {
            AllocationCounter::Scope counting;
            if (block % 50 == 25)
                freeze.active = ! freeze.active.load();
            if (block % 100 == 70)
                p.effectsChain.requestReset();
            host.play (block % 130 < 110);
            if (block == 200)
                host.loop (8.0, 16.0);
            if (block == 300)
                host.setBpm (90.0);
        }

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        host.advance (n, sampleRate);
        frozenBlocks += p.freezeWasPlaying.load() ? 1 : 0;

        // The restored loop is in place once the silence after the restore is over.
        if (block == ZelnProcessor::restoreSilentBlocks)
        {
            EXPECT_TRUE (freeze.active.load());
            float sample = 0.0f;
            freeze.readSamples (0, restoredLoop - 1, 1, &sample);
            EXPECT_EQ (sample, 0.5f * std::sin (0.01f * (float) (restoredLoop - 1)));
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
    EXPECT_GT (frozenBlocks, 50);

    // Preparing again, at another rate, keeps the same buffers.
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (freeze.rawChannel (0), left);
    EXPECT_EQ (freeze.rawChannel (1), right);
}

} // namespace FreezeAllocationTests
