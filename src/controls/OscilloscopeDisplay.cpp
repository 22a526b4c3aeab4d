/*
 * Turns the processor's ring of samples into a steady drawn trace. Each timer tick calls refresh,
 * which copies the ring into time order, lets computeTrace find a trigger and fill the trace, and
 * asks for a repaint. paint reads only that trace, so it can run at any time between ticks; while
 * the trace is empty it draws just the centre line.
 */
#include "controls/OscilloscopeDisplay.h"
#include "processor/PluginProcessor.h"

static_assert (OscilloscopeDisplay::ringSize == ZelnProcessor::scopeRingSize);
static_assert ((OscilloscopeDisplay::ringSize & (OscilloscopeDisplay::ringSize - 1)) == 0, "wraps with a mask");

void OscilloscopeDisplay::copyChronological (const Ring& ring, int writePosition, Samples& out) noexcept
{
    constexpr int mask = ringSize - 1;
    // The mask wraps the index: with writePosition 2047, k = 0 reads element 2047 and k = 1 reads
    // element 0.
    for (int k = 0; k < ringSize; ++k)
        out[(size_t) k] = ring[(size_t) ((writePosition + k) & mask)].load();
}

bool OscilloscopeDisplay::computeTrace (const Samples& b, std::vector<float>& trace)
{
    float peak = 0.0f;
    for (const auto v : b)
        peak = std::max (peak, std::abs (v));
    if (peak < silencePeak)
        return false;

    // A dip below -10 % of the peak arms the trigger; the next rise through +10 %
    // within the first half of the buffer fires it.
    const float threshold = triggerFraction * peak;
    // Keeps the resampling inside the buffer: with start at 1022 and frac at most 1, the last read
    // is at 1022 + 1 + 1023 + 1 = 2047.
    const int lastStart = traceLength - 2;
    int start = 0;
    float frac = 0.0f;

    int armed = -1;
    for (int a = 1; a <= lastStart && armed < 0; ++a)
        if (b[(size_t) a] <= -threshold)
            armed = a;

    // With no dip, or no crossing after it, start stays 0 and the trace shows the oldest samples.
    if (armed >= 0)
    {
        for (int k = armed; k <= lastStart; ++k)
        {
            const float here = b[(size_t) k], next = b[(size_t) k + 1];
            if (here < threshold && next >= threshold)
            {
                start = k;
                const float rise = next - here;
                // Places the start between two samples, without which the trace would jitter by up
                // to one sample. A threshold of 0.1 between 0.05 and 0.25 gives 0.25.
                frac = rise > minCrossingStep ? (threshold - here) / rise : 0.0f;
                break;
            }
        }
    }

    if ((int) trace.size() != traceLength)
        trace.resize ((size_t) traceLength);

    for (int i = 0; i < traceLength; ++i)
    {
        const float p = (float) start + frac + (float) i;
        const int j = (int) p;
        const float t = p - (float) j;
        trace[(size_t) i] = b[(size_t) j] * (1.0f - t) + t * b[(size_t) j + 1];
    }
    return true;
}

OscilloscopeDisplay::OscilloscopeDisplay (ZelnProcessor& p)
    : processor (p)
{
}

OscilloscopeDisplay::~OscilloscopeDisplay()
{
    stopTimer();
}

void OscilloscopeDisplay::refresh()
{
    Samples samples;
    copyChronological (processor.scopeRing, processor.scopeWriteIndex.load(), samples);
    computeTrace (samples, trace);
    repaint();
}

void OscilloscopeDisplay::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (backgroundColour));

    const auto centre = b.getY() + b.getHeight() / 2.0f;
    g.setColour (juce::Colour (centreLineColour));
    g.drawHorizontalLine ((int) centre, b.getX(), b.getRight());

    if (trace.empty())
        return;

    const auto dx = b.getWidth() / (float) (trace.size() - 1);
    const auto amplitude = amplitudeFraction * b.getHeight();
    juce::Path path;
    // Each path point takes three floats: a marker, x and y.
    path.preallocateSpace ((int) trace.size() * 3);
    // Screen y grows downwards, so positive samples are subtracted to rise above the centre.
    path.startNewSubPath (b.getX(), centre - trace[0] * amplitude);
    for (size_t i = 1; i < trace.size(); ++i)
        path.lineTo (b.getX() + (float) i * dx, centre - trace[i] * amplitude);

    g.setColour (juce::Colour (traceColour));
    g.strokePath (path, juce::PathStrokeType (traceThickness));
}
