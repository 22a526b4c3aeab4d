#include "engine/BufferOscNode.h"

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

void BufferOscNode::process (float* buffer, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const int position = i + blockOffset;
        if (sampleIndexOut != nullptr)
            *sampleIndexOut = position;
        if (phaseOut != nullptr && position >= 0 && position < phaseBufferSize)
            phaseOut[position] = (float) oscillator.phase;
        buffer[i] = oscillator.nextSample();
    }
}
