#pragma once

#include <JuceHeader.h>
#include <atomic>

// Freeze: records the output and, while active and the host plays, replays the
// frozen loop in place of the voices. The loop engine arrives later; until then
// nothing is ever frozen.
class Freeze
{
public:
    std::atomic<bool> active { false };   // editor writes, audio thread reads

    bool hasBuffers() const noexcept { return false; }

    // Message thread, while no block runs: where the capture buffers will be allocated.
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }

    // Audio thread, or while no block runs.
    void reset() noexcept {}

    // Audio thread: hands over the host transport; true when the block is frozen.
    bool updateTransport (juce::AudioPlayHead* playHead, int numSamples) noexcept
    {
        juce::ignoreUnused (playHead, numSamples);
        return false;
    }

    void playback (juce::AudioBuffer<float>& buffer) noexcept { buffer.clear(); }
    void recordSample (float left, float right) noexcept { juce::ignoreUnused (left, right); }
};
