#include <gtest/gtest.h>
#include "engine/FDNReverb.h"

#include <cmath>
#include <vector>

namespace ReverbTests
{

namespace
{

constexpr double rate = 44100.0;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a stereo impulse of the given height, then silence, through the reverb.
Stereo impulseResponse (FDNReverb& reverb, int length, float height = 1.0f)
{
    Stereo out { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    out.left[0] = height;
    out.right[0] = height;
    for (int i = 0; i < length; ++i)
        reverb.process (out.left[(size_t) i], out.right[(size_t) i]);
    return out;
}

int firstAbove (const std::vector<float>& v, float threshold)
{
    for (int i = 0; i < (int) v.size(); ++i)
        if (std::abs (v[(size_t) i]) > threshold)
            return i;
    return -1;
}

} // namespace

TEST (Reverb, LinesAndPreDelayAreSizedFromTheRate)
{
    FDNReverb reverb;
    EXPECT_EQ (reverb.getLineDelay (0), 2967);
    EXPECT_EQ (reverb.getLineDelay (1), 3664);
    EXPECT_EQ (reverb.getLineDelay (2), 4308);
    EXPECT_EQ (reverb.getLineDelay (3), 5022);
    EXPECT_EQ (reverb.getPreSize(), 11026);
    EXPECT_FLOAT_EQ (FDNReverb::feedbackGain (0.0f), 0.3f);
    EXPECT_FLOAT_EQ (FDNReverb::feedbackGain (1.0f), 0.99f);
}

TEST (Reverb, MixBelowThresholdLeavesTheSignalUntouched)
{
    FDNReverb reverb;
    reverb.mix = 0.0005f;
    const auto out = impulseResponse (reverb, 10000, 0.7f);
    EXPECT_EQ (out.left[0], 0.7f);
    EXPECT_EQ (out.right[0], 0.7f);
    EXPECT_EQ (firstAbove (std::vector<float> (out.left.begin() + 1, out.left.end()), 0.0f), -1);
}

// Size 1 in normal mode: the loop gain of 0.99 lets the tail ring for long, but it
// decays: second 30 holds at least 20 dB less energy than second 1, and no second
// holds more than the one before.
TEST (Reverb, LargestSizeDecaysAndNeverGrows)
{
    FDNReverb reverb;
    reverb.size = 1.0f;
    reverb.mix = 1.0f;
    reverb.damping = 0.0f;
    reverb.preDelayMs = 0.0f;
    reverb.reset();

    const int seconds = 30;
    const auto out = impulseResponse (reverb, seconds * (int) rate);
    std::vector<double> energy ((size_t) seconds, 0.0);
    for (size_t i = 0; i < out.left.size(); ++i)
        energy[i / (size_t) rate] += (double) out.left[i] * out.left[i] + (double) out.right[i] * out.right[i];

    for (int s = 1; s < seconds; ++s)
        EXPECT_LE (energy[(size_t) s], energy[(size_t) s - 1]) << "second " << s + 1;
    const double dropDb = 10.0 * std::log10 (energy[0] / energy[(size_t) seconds - 1]);
    EXPECT_GE (dropDb, 20.0);
    std::cout << "size 1: second 30 is " << dropDb << " dB below second 1\n";
}

// The wet onset moves by the pre-delay, which reset jumps to its target: 250 ms asks
// for 11025 samples and is held at the pre-delay line's length less two.
TEST (Reverb, PreDelayShiftsTheWetOnset)
{
    auto onset = [] (float preDelayMs) {
        FDNReverb reverb;
        reverb.mix = 1.0f;
        reverb.preDelayMs = preDelayMs;
        reverb.reset();
        return firstAbove (impulseResponse (reverb, 20000).left, 1.0e-3f);
    };

    const int direct = onset (0.0f);
    EXPECT_EQ (direct, 2967);     // through the shortest line
    EXPECT_EQ (onset (250.0f) - direct, 11024);
    EXPECT_EQ (onset (100.0f) - direct, 4410);
}

TEST (Reverb, LoudLineValuesAreKneedInNormalModeOnly)
{
    auto loudestLine = [] (bool brokenMode) {
        handover::Relaxed<bool> broken { brokenMode };
        FDNReverb reverb;
        reverb.broken = &broken;
        reverb.mix = 1.0f;
        reverb.size = 0.0f;
        reverb.preDelayMs = 0.0f;
        reverb.inputGain = 1.0f;
        reverb.reset();
        // i0 = a + b = 8 enters line 0 and comes out of it after 2967 samples.
        const auto out = impulseResponse (reverb, 3000, 4.0f);
        return out.left[2967] * 2.0f;   // wL = (o0 + o2) / 2 with o2 still silent
    };

    EXPECT_NEAR (loudestLine (false), 1.5f + 0.5f * std::tanh (8.0f - 1.5f), 1.0e-5f);
    EXPECT_FLOAT_EQ (loudestLine (true), 8.0f);
}

TEST (Reverb, DampingFiltersTheLoopOrTheOutput)
{
    // Damping -1: a 100 Hz low-pass on the output smooths the first reflection to a
    // fraction; +1: a 5 kHz high-pass in the loop keeps the first reflection as it is,
    // since the injection reaches the output before passing the loop's filters.
    auto firstReflection = [] (float damping) {
        FDNReverb reverb;
        reverb.mix = 1.0f;
        reverb.damping = damping;
        reverb.preDelayMs = 0.0f;
        reverb.reset();
        return impulseResponse (reverb, 3000).left[2967];
    };
    const float plain = firstReflection (0.0f);
    EXPECT_GT (plain, 0.1f);
    EXPECT_EQ (firstReflection (1.0f), plain);
    EXPECT_LT (firstReflection (-1.0f), 0.05f * plain);
}

TEST (Reverb, PreparingAtTheSameRateKeepsTheTailANewRateClearsIt)
{
    ReverbNode node;
    handover::Relaxed<bool> on { true };
    node.setSwitch (&on);
    node.prepare (rate, 512);
    node.engine.mix = 1.0f;
    node.engine.preDelayMs = 0.0f;

    std::vector<float> left (4000, 0.0f), right (4000, 0.0f);
    left[0] = right[0] = 1.0f;
    node.processStereo (left.data(), right.data(), 4000);

    auto tail = [&node] {
        std::vector<float> l (2000, 0.0f), r (2000, 0.0f);
        node.processStereo (l.data(), r.data(), 2000);
        float m = 0.0f;
        for (float v : l)
            m = std::max (m, std::abs (v));
        return m;
    };

    node.prepare (rate, 256);
    EXPECT_GT (tail(), 0.01f);
    node.prepare (48000.0, 512);
    EXPECT_EQ (tail(), 0.0f);
}

} // namespace ReverbTests
