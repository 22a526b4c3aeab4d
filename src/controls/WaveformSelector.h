#pragma once

#include <JuceHeader.h>
#include "engine/WaveShapes.h"

// The shape menu of the main and extra oscillators.
class WaveformSelector : public juce::Component
{
public:
    enum Shape : int
    {
        sine = WaveShapes::sine,
        triangle = WaveShapes::triangle,
        saw = WaveShapes::saw,
        square = WaveShapes::square,
        pulse = WaveShapes::pulse,
        noise = WaveShapes::noise,
        silence = WaveShapes::silence,
        customBuffer = WaveShapes::customBuffer
    };

    static float evalWaveform (float phase, int shape) noexcept { return WaveShapes::oscillator (phase, shape); }
};
