#pragma once

#include <JuceHeader.h>

// The one sound of the synthesiser: every note, every channel.
class SynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
