#include <gtest/gtest.h>
#include "engine/Delay.h"
#include "engine/SVFilter.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace DelayTests
{

namespace
{

constexpr double rate = 44100.0;
constexpr int row1of8 = 8;      // "1/8": half a beat
constexpr int settleSamples = 20000;

struct Stereo
{
    std::vector<float> left, right;
};

class DelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delay.prepare (rate, 512);
        delay.noteIndex = row1of8;
        delay.bpm = 120.0f;
        delay.mix = 1.0f;
        delay.feedback = 0.0f;
        delay.feedbackMode = &mode;
    }

    // Runs the input through in blocks of 512 samples; a shorter right input stands for silence.
    Stereo run (const std::vector<float>& left, const std::vector<float>& right)
    {
        Stereo out { left, right };
        out.right.resize (out.left.size(), 0.0f);
        for (size_t start = 0; start < out.left.size(); start += 512)
        {
            const int n = (int) std::min<size_t> (512, out.left.size() - start);
            float* channels[] = { out.left.data() + start, out.right.data() + start };
            juce::AudioBuffer<float> view (channels, 2, n);
            delay.process (view);
        }
        return out;
    }

    // The delay time glides from 0 after preparation; silence until it has arrived.
    void settle() { run (std::vector<float> (settleSamples, 0.0f), {}); }

    static std::vector<float> impulse (int length, float height = 0.5f)
    {
        std::vector<float> v ((size_t) length, 0.0f);
        v[0] = height;
        return v;
    }

    static int peakIndex (const std::vector<float>& v, int from)
    {
        int best = from;
        for (int i = from; i < (int) v.size(); ++i)
            if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
                best = i;
        return best;
    }

    static float peakAbs (const std::vector<float>& v, int from, int to)
    {
        float m = 0.0f;
        for (int i = from; i < to; ++i)
            m = std::max (m, std::abs (v[(size_t) i]));
        return m;
    }

    // An echo's sum over a few samples: indifferent to how a fractional delay splits it.
    static double echoSum (const std::vector<float>& v, int centre)
    {
        double sum = 0.0;
        for (int i = centre - 4; i <= centre + 4; ++i)
            sum += v[(size_t) i];
        return sum;
    }

    static double energy (const std::vector<float>& v, int from, int to)
    {
        double e = 0.0;
        for (int i = from; i < to; ++i)
            e += (double) v[(size_t) i] * v[(size_t) i];
        return e;
    }

    Delay delay;
    handover::Relaxed<int> mode { Delay::hardClamp };   // linear for small signals
};

} // namespace

TEST_F (DelayTest, EighthNoteAt120BpmEchoesAfter11025Samples)
{
    EXPECT_EQ (delay.getLineLength(), 88200);
    settle();
    const auto out = run (impulse (30000), impulse (30000));

    EXPECT_LT (std::abs (out.left[0]), 1.0e-15f);   // mix 1: the dry impulse is gone; only the line's bias
    EXPECT_NEAR (peakIndex (out.left, 1), 11025, 1);
    EXPECT_NEAR (peakIndex (out.right, 1), 11025, 1);
    // No feedback: no second echo.
    EXPECT_LT (peakAbs (out.left, 20000, 30000), 1.0e-4f);
}

TEST_F (DelayTest, FeedbackAbove095IsUsedAs095)
{
    auto render = [this] (float feedback) {
        SetUp();
        delay.reset();
        delay.feedback = feedback;
        settle();
        return run (impulse (40000), impulse (40000));
    };

    const auto capped = render (0.99f);
    const auto limit = render (0.95f);
    EXPECT_EQ (capped.left, limit.left);
    EXPECT_EQ (capped.right, limit.right);

    // Each repeat is 0.95 of the one before.
    EXPECT_NEAR (echoSum (limit.left, 22050) / echoSum (limit.left, 11025), 0.95, 0.005);
}

TEST_F (DelayTest, PingPongAlternatesTheEchoesBetweenTheChannels)
{
    for (const float pingPong : { 1.0f, -1.0f })
    {
        SetUp();
        delay.reset();
        delay.pingPong = pingPong;
        delay.feedback = 0.9f;
        settle();

        // Start the impulse where the pan triangle starts a period, so each echo sits at one end.
        float previous = delay.getPingPongPhase();
        std::vector<float> one { 0.0f };
        while (! (delay.getPingPongPhase() < previous))
        {
            previous = delay.getPingPongPhase();
            run (one, one);
        }

        const auto out = run (impulse (60000), impulse (60000));
        for (int echo = 1; echo <= 4; ++echo)
        {
            const int from = echo * 11025 - 50, to = echo * 11025 + 50;
            const double l = energy (out.left, from, to), r = energy (out.right, from, to);
            // pingPong +1: the first echo goes right, the next left, and so on; -1 the other way round.
            const bool expectRight = (echo % 2 == 1) == (pingPong > 0.0f);
            const double near = expectRight ? r : l, far = expectRight ? l : r;
            EXPECT_GT (near, 100.0 * far) << "echo " << echo << " pingPong " << pingPong;
        }
    }
}

TEST_F (DelayTest, DelayTimesOutsideTheLineAreHeldWithinIt)
{
    // A negative offset holds the delay at one sample, and the feedback goes to zero.
    delay.msOffset = -500.0f;
    delay.feedback = 0.9f;
    settle();
    EXPECT_EQ (delay.getSmoothedDelay(), 1.0f);
    auto out = run (impulse (2000), impulse (2000));
    EXPECT_EQ (peakIndex (out.left, 0), 1);
    EXPECT_LT (peakAbs (out.left, 3, 2000), 1.0e-3f);

    // "1/1d" at 60 bpm asks for six seconds: held just under the two-second line.
    delay.msOffset = 0.0f;
    delay.noteIndex = 16;
    delay.bpm = 60.0f;
    run (std::vector<float> (60000, 0.0f), {});
    // The glide stops where its step no longer changes a float of this size.
    EXPECT_NEAR (delay.getSmoothedDelay(), 88198.0f, 2.0f);

    // A note row past the table is clamped to its last row, a tempo below 20 counts as 20.
    delay.noteIndex = 40;
    delay.bpm = 5.0f;
    run (std::vector<float> (60000, 0.0f), {});
    EXPECT_NEAR (delay.getSmoothedDelay(), 88198.0f, 2.0f);
}

TEST_F (DelayTest, HardClampModeLimitsTheLineInputAndTheOutput)
{
    delay.feedback = 0.95f;
    delay.mix = 0.5f;
    settle();

    // A loud constant with heavy feedback: the output never leaves -1..1.
    const auto out = run (std::vector<float> (50000, 3.0f), std::vector<float> (50000, -3.0f));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_LE (std::abs (out.left[i]), 1.0f) << i;
        ASSERT_LE (std::abs (out.right[i]), 1.0f) << i;
    }
}

TEST_F (DelayTest, FeedbackFilterShapesOnlyTheRepeats)
{
    auto render = [this] (float filter) {
        SetUp();
        delay.reset();
        delay.feedback = 0.9f;
        delay.filter = filter;
        settle();
        return run (impulse (30000), {});
    };

    const auto plain = render (0.0f);
    const auto tiny = render (0.0005f);
    const auto dark = render (-1.0f);
    EXPECT_EQ (tiny.left, plain.left);

    // The first echo is unfiltered in both (the lines differ only by their tiny bias);
    // the second has lost its highs through 200 Hz.
    for (size_t i = 0; i < 15000; ++i)
        ASSERT_NEAR (dark.left[i], plain.left[i], 1.0e-12f) << i;
    const float plainSecond = std::abs (plain.left[(size_t) peakIndex (plain.left, 15000)]);
    const float darkSecond = std::abs (dark.left[(size_t) peakIndex (dark.left, 15000)]);
    EXPECT_LT (darkSecond, 0.1f * plainSecond);
}

TEST_F (DelayTest, OneChannelBufferUsesTheLeftInputForBothSides)
{
    settle();
    std::vector<float> mono = impulse (12000);
    float* channels[] = { mono.data() };
    for (size_t start = 0; start < mono.size(); start += 512)
    {
        channels[0] = mono.data() + start;
        juce::AudioBuffer<float> view (channels, 1, (int) std::min<size_t> (512, mono.size() - start));
        delay.process (view);
    }
    EXPECT_NEAR (peakIndex (mono, 1), 11025, 1);
}

TEST_F (DelayTest, MixBelowThresholdLeavesTheBlockUntouched)
{
    delay.mix = 0.0005f;
    const auto input = impulse (1000);
    const auto out = run (input, input);
    EXPECT_EQ (out.left, input);
    EXPECT_EQ (out.right, input);
}

// The feedback-path filter against the analogue prototype at Q 0.5 mapped by the bilinear
// transform: |H| = 1 / (1 + W^2) for the low-pass, W^2 / (1 + W^2) for the high-pass,
// with W = tan (pi f / fs) / tan (pi fc / fs).
TEST (SVFilter, LowAndHighPassMatchTheirPrototypeAtQHalf)
{
    constexpr double fs = 48000.0, cutoff = 1000.0;
    for (const double morph : { 0.0, 1.0 })
        for (const double frequency : { 100.0, 1000.0, 3000.0, 10000.0 })
        {
            SVFilter f;
            f.setSampleRate (fs);
            f.morph = morph;
            f.setCutoff (cutoff);

            const int n = (int) fs;
            const double w = 2.0 * std::numbers::pi * frequency / fs;
            for (int i = 0; i < n; ++i)
                f.getSample (std::sin (w * i));
            std::complex<double> bin;
            for (int i = 0; i < n; ++i)
                bin += f.getSample (std::sin (w * i)) * std::polar (1.0, -w * i);
            const double gain = 2.0 * std::abs (bin) / n;

            const double W = std::tan (std::numbers::pi * frequency / fs) / std::tan (std::numbers::pi * cutoff / fs);
            const double expected = (morph < 0.5 ? 1.0 : W * W) / (1.0 + W * W);
            EXPECT_NEAR (20.0 * std::log10 (gain), 20.0 * std::log10 (expected), 0.05)
                << "morph " << morph << " at " << frequency << " Hz";
        }

    SVFilter bypassed;
    bypassed.level = 0.005f;
    EXPECT_EQ (bypassed.getSample (0.3), 0.3);
    EXPECT_EQ (SVFilter::safeCutoff (std::nan ("")), 1000.0);
    EXPECT_EQ (SVFilter::safeCutoff (5.0), 20.0);
}

// Every rate a host may choose, against the highest and lowest cutoffs the owners ask for.
const std::vector<double> hostRates { 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 };

// A cutoff at or above half the rate is held below it: the filter's impulse response stays small
// and dies away, where tan (pi fc / fs) past half the rate would turn it negative and the state
// would grow without end.
TEST (SVFilter, ImpulseResponseDecaysAtEveryRateAndCutoff)
{
    for (const double fs : hostRates)
        for (const double cutoff : { SVFilter::minCutoff, SVFilter::maxCutoff })
            for (const double morph : { 0.0, 1.0 })
            {
                SVFilter f;
                f.setSampleRate (fs);
                f.morph = morph;
                f.setCutoff (cutoff);

                const int n = (int) fs;
                double peak = 0.0, last = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    const double y = std::abs (f.getSample (i == 0 ? 1.0 : 0.0));
                    peak = std::isfinite (y) ? std::max (peak, y) : INFINITY;
                    if (i >= n - 100)
                        last = std::max (last, y);
                }
                EXPECT_LE (peak, 1.0) << "morph " << morph << ", " << cutoff << " Hz at " << fs << " Hz";
                EXPECT_LT (last, 1e-9) << "morph " << morph << ", " << cutoff << " Hz at " << fs << " Hz";
            }
}

// The feedback filter at the ends of its knob and next to its dead zone, at every rate: a tone
// shorter than the delay time comes back once unfiltered at its own level, and the filtered
// repeats never grow past it.
TEST (Delay, FeedbackFilterKeepsTheEchoesAtEveryRate)
{
    constexpr float level = 0.25f, hz = 440.0f;
    constexpr double toneSeconds = 0.2, echoSeconds = 0.25;   // "1/8" at 120 bpm
    for (const double fs : hostRates)
        for (const float knob : { -1.0f, -0.0015f, 0.0015f, 1.0f })
        {
            Delay delay;
            handover::Relaxed<int> mode { Delay::softLimit };
            delay.prepare (fs, 512);
            delay.noteIndex = row1of8;
            delay.bpm = 120.0f;
            delay.mix = 1.0f;
            delay.feedback = 0.95f;
            delay.filter = knob;
            delay.feedbackMode = &mode;

            // The delay time glides from 0 after preparation; silence until it has arrived.
            const int settle = (int) (0.5 * fs), tone = (int) (toneSeconds * fs), echo = (int) (echoSeconds * fs);
            std::vector<float> left ((size_t) (settle + 2 * (int) fs), 0.0f);
            for (int i = 0; i < tone; ++i)
                left[(size_t) (settle + i)] = level * (float) std::sin (2.0 * std::numbers::pi * hz * i / fs);
            std::vector<float> right = left;
            for (size_t start = 0; start < left.size(); start += 512)
            {
                const int n = (int) std::min<size_t> (512, left.size() - start);
                float* channels[] = { left.data() + start, right.data() + start };
                juce::AudioBuffer<float> view (channels, 2, n);
                delay.process (view);
            }

            float firstEcho = 0.0f, later = 0.0f;
            bool finite = true;
            for (int i = 0; i < (int) left.size(); ++i)
            {
                finite = finite && std::isfinite (left[(size_t) i]);
                const float a = std::abs (left[(size_t) i]);
                if (i >= settle + echo && i < settle + echo + tone)
                    firstEcho = std::max (firstEcho, a);
                else if (i >= settle + echo + tone)
                    later = std::max (later, a);
            }
            const auto where = "filter " + std::to_string (knob) + " at " + std::to_string ((int) fs) + " Hz";
            EXPECT_TRUE (finite) << where;
            EXPECT_NEAR (firstEcho, level, 0.02f * level) << where;
            EXPECT_LE (later, firstEcho) << where;
        }
}

} // namespace DelayTests
