#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "HostBlocks.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/StateChunks.h"

#include <cmath>
#include <vector>

namespace LooperRestoreAllocationTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 4096;
constexpr int recordedLoop = 96000;         // two seconds, across many pages of the rings
constexpr float loopLow = 0.1f, loopHigh = 0.9f;

// Magnet 0 captured on a loop that sweeps from loopLow to loopHigh; magnet 1 exists uncaptured,
// so playback overdubs it into the ring.
juce::MemoryBlock capturedLoopChunk (ZelnProcessor& p)
{
    std::vector<float> x ((size_t) recordedLoop), y ((size_t) recordedLoop, 0.25f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = loopLow + (loopHigh - loopLow) * (float) i / (float) recordedLoop;

    p.apvts.getParameter ("mag1_exists")->setValueNotifyingHost (1.0f);
    auto state = p.getFullState();
    state.setProperty ("looperSamplesRecorded", recordedLoop, nullptr);
    state.setProperty ("looperWriteHead", recordedLoop, nullptr);
    state.setProperty ("looperFrozenWriteHead", recordedLoop, nullptr);
    state.setProperty ("looperX0", StateRestore::encodeFloats (x.data(), x.size()), nullptr);
    state.setProperty ("looperY0", StateRestore::encodeFloats (y.data(), y.size()), nullptr);
    state.setProperty ("looperMagRec0", true, nullptr);
    return testsupport::chunkOf (state);
}

} // namespace

// A restored looper recording plays from the first block after the restore's silence, before
// preparing and mid-run alike, and neither the start of its playback nor the overdub of an
// uncaptured magnet into the rings makes a heap call on the audio thread.
TEST (RealTimeLooper, ARestoredLoopPlaysAtOnceWithoutAHeapCall)
{
    TempHome home;
    testsupport::HostTransport host;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;

    // As hosts often do, the state arrives before the processor is prepared.
    const auto chunk = capturedLoopChunk (p);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    p.setRateAndBufferSizeDetails (sampleRate, largestBlock);
    p.prepareToPlay (sampleRate, largestBlock);
    p.setPlayHead (&host);
    host.play();

    const int blockSizes[] = { 256, 64, 4096, 1 };
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int sinceRestore = 0;
    float lastProgress = -1.0f, lastX = -1.0f;

    AllocationCounter::reset();
    for (int block = 0; block < 300; ++block, ++sinceRestore)
    {
        const int n = hostblocks::prepareBlock (block, blockSizes, 4, buffer, midi);

        // A restore mid-run: decoding and copying the rings happen on the message thread.
        if (block == 150)
        {
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());
            sinceRestore = 0;
        }

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        host.advance (n, sampleRate);

        // From the first block after the silence on, magnet 0 moves along the restored loop
        // (standing still, it would sit at 0.5 block after block).
        if (sinceRestore >= ZelnProcessor::restoreSilentBlocks && n > 1)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            EXPECT_TRUE (p.looperPlaying.load());
            const float x = p.magnets[0].x.load();
            EXPECT_GE (x, loopLow - 1.0e-4f);
            EXPECT_LE (x, loopHigh + 1.0e-4f);
            EXPECT_NE (x, lastX);
            EXPECT_NE (p.looperProgress.load(), lastProgress);
        }
        lastProgress = p.looperProgress.load();
        lastX = p.magnets[0].x.load();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
}

} // namespace LooperRestoreAllocationTests
