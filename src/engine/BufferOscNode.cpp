#include "engine/BufferOscNode.h"

#include <algorithm>

void BufferOscNode::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    oscillator.prepare (sampleRate);
}

void BufferOscNode::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    oscillator.resetPhase();
}

namespace
{
// A block longer than the voice's sub-block, or one reaching outside the phase buffer, in chunks.
[[gnu::noinline]] void renderInChunks (BufferOscillator& oscillator, float* buffer, int numSamples, float* phaseOut,
                                       int32_t* sampleIndexOut, int32_t blockOffset) noexcept
{
    constexpr int traceChunk = BufferOscNode::traceChunk, phaseBufferSize = BufferOscNode::phaseBufferSize;
    for (int start = 0; start < numSamples; start += traceChunk)
    {
        const int n = std::min (traceChunk, numSamples - start);
        const int position = blockOffset + start;

        // The phase goes straight into the phase buffer where the chunk lies inside it.
        const bool direct = phaseOut != nullptr && position >= 0 && position + n <= phaseBufferSize;
        float trace[traceChunk];
        float* phases = direct ? phaseOut + position : (phaseOut != nullptr ? trace : nullptr);
        oscillator.render (buffer + start, n, phases, sampleIndexOut, position);

        if (phaseOut != nullptr && ! direct)
            for (int i = std::max (0, -position); i < n && position + i < phaseBufferSize; ++i)
                phaseOut[position + i] = trace[i];
    }
}
} // namespace

void BufferOscNode::process (float* buffer, int numSamples) noexcept
{
    // A voice's sub-block is one chunk, inside the phase buffer: its phases go straight there.
    if (numSamples <= traceChunk && phaseOut != nullptr && blockOffset >= 0 && blockOffset + numSamples <= phaseBufferSize)
    {
        oscillator.render (buffer, numSamples, phaseOut + blockOffset, sampleIndexOut, blockOffset);
        return;
    }
    renderInChunks (oscillator, buffer, numSamples, phaseOut, sampleIndexOut, blockOffset);
}
