#pragma once

#include <JuceHeader.h>
#include <array>
#include <vector>
#include "controls/ControlColours.h"
#include "processor/Handover.h"

class ZelnProcessor;

// The oscilloscope's trace: thirty times a second it copies the processor's ring
// of the last output samples, finds a rising trigger point and resamples 1024
// points from there, so that a periodic signal stands still. Message thread only;
// the ring is read sample by sample while the audio thread writes it.
class OscilloscopeDisplay : public juce::Component,
                            private juce::Timer
{
public:
    static constexpr int ringSize = 2048;
    static constexpr int traceLength = 1024;
    static constexpr int refreshHz = 30;
    static constexpr float silencePeak = 0.001f;
    static constexpr float triggerFraction = 0.1f;     // of the peak, both arming (below) and crossing (above)
    static constexpr float minCrossingStep = 0.0001f;
    static constexpr float amplitudeFraction = 0.45f;  // of the height, for a sample of 1
    static constexpr float traceThickness = 1.5f;
    static constexpr juce::uint32 backgroundColour = ControlColours::scopeBackground;
    static constexpr juce::uint32 centreLineColour = ControlColours::scopeCentreLine;
    static constexpr juce::uint32 traceColour = ControlColours::accentGreen;

    using Ring = std::array<handover::Relaxed<float>, ringSize>;
    using Samples = std::array<float, ringSize>;

    // The ring in time order, oldest first: the write position is where the next sample goes.
    static void copyChronological (const Ring& ring, int writePosition, Samples& out) noexcept;

    // The triggered, resampled trace of a buffer in time order. False for silence,
    // which leaves the trace as it was.
    static bool computeTrace (const Samples& samples, std::vector<float>& trace);

    explicit OscilloscopeDisplay (ZelnProcessor&);
    ~OscilloscopeDisplay() override;

    void startRefreshing() { startTimerHz (refreshHz); }
    void stopRefreshing() { stopTimer(); }

    // One tick: copy the ring, retrigger, repaint.
    void refresh();
    const std::vector<float>& getTrace() const noexcept { return trace; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { refresh(); }

    ZelnProcessor& processor;
    std::vector<float> trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeDisplay)
};
