/*
 * Plays 40 blocks through a prepared processor, requesting a display frame before each, and
 * expects zero heap calls in total. The counter is reset once before the loop, and only the
 * request and processBlock sit inside the counting scope, so building MIDI and draining frames are
 * not counted. The frame checks at the end keep the zero counts from passing when nothing was
 * rendered.
 */
#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

namespace DisplayFrameAllocationTests
{

// Display frames are rendered on the audio thread: with magnets in both groups shown
// separately, every frame of every mode renders without touching the heap.
TEST (RealTimeDisplay, FramesOfEveryModeMakeNoHeapCall)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    constexpr int blockSize = 256;
    p.setRateAndBufferSizeDetails (44100.0, blockSize);
    p.prepareToPlay (44100.0, blockSize);

    // Magnet 0 in the first group, 1 in the second, 2 ungrouped; echoes and a mirror on each.
    for (int m = 0; m < 3; ++m)
    {
        const auto prefix = "mag" + juce::String (m);
        p.apvts.getRawParameterValue (prefix + "_exists")->store (1.0f);
        p.apvts.getRawParameterValue (prefix + "_cluster")->store ((float) (m < 2 ? m : -1));
        p.apvts.getRawParameterValue ("magDelay" + juce::String (m))->store (0.05f);
        p.apvts.getRawParameterValue ("magFeedback" + juce::String (m))->store (0.6f);
        p.apvts.getRawParameterValue ("magPhase" + juce::String (m))->store (0.3f);
        // Spreads the magnets evenly: -0.6, 0.0 and 0.6 for m = 0, 1 and 2.
        p.apvts.getRawParameterValue ("magLeftRight" + juce::String (m))->store (2.0f * (0.2f + 0.3f * (float) m) - 1.0f);
    }
    p.apvts.getRawParameterValue ("pfCycleSkip")->store (0.5f);
    p.apvts.getRawParameterValue ("centerY")->store (0.2f);
    p.flags.autoZoom = true;
    p.requestWaveFollower (0, true);
    p.requestWaveFollower (1, true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::vector<float> frame (DisplayBuffer::capacity);

    AllocationCounter::reset();
    int frames = 0;
    for (int block = 0; block < 40; ++block)
    {
        // Off for blocks 0 to 19, on for 20 to 39, so one count covers both settings.
        p.fullDisplayMode = block >= 20;
        midi.clear();
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block / 10, (juce::uint8) 100), 0);
        {
            AllocationCounter::Scope counting;
            p.displayFrameRequest = true;
            p.processBlock (buffer, midi);
        }
        // Adds at most one per block, so the total of 40 expected below means no block went
        // without a frame.
        frames += p.displayBuffers[0].popBuffer (frame.data(), DisplayBuffer::capacity) > 0 ? 1 : 0;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
    EXPECT_EQ (frames, 40);
    // Buffers 2 and 3 are not drained in the loop, so this shows only that something was left in
    // each by the end.
    EXPECT_GT (p.displayBuffers[2].popBuffer (frame.data(), DisplayBuffer::capacity), 0);
    EXPECT_GT (p.displayBuffers[3].popBuffer (frame.data(), DisplayBuffer::capacity), 0);
}

} // namespace DisplayFrameAllocationTests
