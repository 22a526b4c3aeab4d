#pragma once

#include <JuceHeader.h>

// The blocks of a playing host: sizes from a table, a note on every ninth block and
// off again four blocks later.
namespace hostblocks
{

inline int prepareBlock (int block, const int* sizes, int numSizes, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = sizes[block % numSizes];
    buffer.setSize (2, n, false, false, true);
    midi.clear();
    if (block % 9 == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0);
    if (block % 9 == 4)
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 4) % 24), 0);
    return n;
}

} // namespace hostblocks
