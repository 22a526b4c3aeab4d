#pragma once

#include <JuceHeader.h>

class DisplayBuffer;

// The screen on which magnets are created and edited. It draws the processor's
// first two display buffers; the editor places it over the grid's rows 1 to 8.
class WaveformScreen : public juce::Component
{
public:
    WaveformScreen (DisplayBuffer& mainBuffer, DisplayBuffer& secondBuffer);
    ~WaveformScreen() override;

    // Duration of the last paint in microseconds, for the CPU monitor; message thread.
    static inline float paintTimeUs = 0.0f;

    juce::String infoText;      // shown in info mode; empty: no help
    bool frozen = false;        // the Freeze stage's frozen flag, copied in by the editor tick

private:
    DisplayBuffer& mainBuffer;
    DisplayBuffer& secondBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformScreen)
};
