#include <gtest/gtest.h>
#include "controls/OscilloscopeDisplay.h"

namespace OscilloscopeTraceTests
{

namespace
{
using Samples = OscilloscopeDisplay::Samples;

Samples signal (const std::function<float (int)>& f)
{
    Samples b {};
    for (int k = 0; k < OscilloscopeDisplay::ringSize; ++k)
        b[(size_t) k] = f (k);
    return b;
}

float sine (int k, float level = 0.8f, float period = 100.0f, float phase = 0.3f)
{
    return level * std::sin (juce::MathConstants<float>::twoPi * (float) k / period + phase);
}

// The ring as the audio thread leaves it: the sample of time k at (w + k) mod size.
OscilloscopeDisplay::Ring ringOf (const Samples& inTimeOrder, int writePosition)
{
    OscilloscopeDisplay::Ring ring;
    for (int k = 0; k < OscilloscopeDisplay::ringSize; ++k)
        ring[(size_t) ((writePosition + k) % OscilloscopeDisplay::ringSize)] = inTimeOrder[(size_t) k];
    return ring;
}

std::vector<float> traceOf (const Samples& b)
{
    std::vector<float> trace;
    EXPECT_TRUE (OscilloscopeDisplay::computeTrace (b, trace));
    return trace;
}
} // namespace

TEST (OscilloscopeTrace, ASineStartsAtItsRisingCrossingWhereverTheRingWasWritten)
{
    const auto b = signal ([] (int k) { return sine (k); });
    std::vector<float> first;

    for (const int w : { 0, 517, 2047 })
    {
        Samples copied;
        OscilloscopeDisplay::copyChronological (ringOf (b, w), w, copied);
        const auto trace = traceOf (copied);
        ASSERT_EQ (trace.size(), 1024u);

        // It starts at +10 % of the peak, on the way up.
        EXPECT_NEAR (trace[0], 0.08f, 1e-4f) << "write position " << w;
        EXPECT_GT (trace[1], trace[0]);

        if (first.empty())
            first = trace;
        for (size_t i = 0; i < trace.size(); ++i)
            ASSERT_NEAR (trace[i], first[i], 1e-4f) << "write position " << w << ", point " << i;
    }

    // Any level: the trace is the signal from the crossing on, a sine of the same period.
    const auto quiet = traceOf (signal ([] (int k) { return sine (k, 0.01f); }));
    EXPECT_NEAR (quiet[0], 0.001f, 1e-5f);
    EXPECT_NEAR (quiet[100], quiet[0], 1e-5f);
}

TEST (OscilloscopeTrace, UnarmedSignalsStartAtTheOldestSample)
{
    // A positive offset never dips below -10 % of its peak.
    const auto b = signal ([] (int k) { return 0.5f + 0.1f * std::sin ((float) k * 0.05f); });
    const auto trace = traceOf (b);
    for (size_t i = 0; i < trace.size(); ++i)
        ASSERT_FLOAT_EQ (trace[i], b[i]) << i;

    // Armed but no crossing within the first half: the oldest sample too.
    const auto late = signal ([] (int k) { return k < 1500 ? -1.0f : 1.0f; });
    EXPECT_FLOAT_EQ (traceOf (late)[0], -1.0f);
}

TEST (OscilloscopeTrace, AFlatCrossingStartsExactlyOnItsSample)
{
    // Peak 1, so the crossing level is 0.1: a rise of 1e-5 through it gives no fraction.
    auto b = signal ([] (int) { return 0.0f; });
    b[0] = 1.0f;
    b[10] = -1.0f;
    b[20] = 0.1f - 0.00001f;
    b[21] = 0.1f;
    auto trace = traceOf (b);
    EXPECT_FLOAT_EQ (trace[0], b[20]);
    EXPECT_FLOAT_EQ (trace[1], b[21]);

    // A steeper rise lands between the samples.
    b[20] = 0.0f;
    b[21] = 0.2f;
    trace = traceOf (b);
    EXPECT_NEAR (trace[0], 0.1f, 1e-6f);
    EXPECT_NEAR (trace[1], 0.5f * b[22] + 0.5f * b[21], 1e-6f);
}

TEST (OscilloscopeTrace, SilenceKeepsTheTraceItHad)
{
    std::vector<float> trace;
    const auto silent = signal ([] (int k) { return 0.0009f * (k % 2 == 0 ? 1.0f : -1.0f); });
    EXPECT_FALSE (OscilloscopeDisplay::computeTrace (silent, trace));
    EXPECT_TRUE (trace.empty());

    ASSERT_TRUE (OscilloscopeDisplay::computeTrace (signal ([] (int k) { return sine (k); }), trace));
    const auto before = trace;
    EXPECT_FALSE (OscilloscopeDisplay::computeTrace (silent, trace));
    EXPECT_EQ (trace, before);
}

} // namespace OscilloscopeTraceTests
