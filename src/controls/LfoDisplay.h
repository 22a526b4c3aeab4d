#pragma once

#include <JuceHeader.h>
#include "engine/WaveShapes.h"

// LFO waveforms as stored in "lfo<n>Waveform".
enum class LfoWaveform : int
{
    sine = WaveShapes::lfoSine,
    triangle = WaveShapes::lfoTriangle,
    saw = WaveShapes::lfoSaw,
    square = WaveShapes::lfoSquare,
    sampleAndHold = WaveShapes::lfoSampleAndHold
};

// The waveform view of one LFO.
class LfoDisplay : public juce::Component
{
public:
    static float evalWaveform (float phase, int waveform, float shapeValue) noexcept
    {
        return WaveShapes::lfo (phase, waveform, shapeValue);
    }
};
