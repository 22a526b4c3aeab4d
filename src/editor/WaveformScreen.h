#pragma once

#include <JuceHeader.h>

// The screen on which magnets are created and edited.
class WaveformScreen : public juce::Component
{
public:
    // Duration of the last paint in microseconds, for the CPU monitor; message thread.
    static inline float paintTimeUs = 0.0f;
};
