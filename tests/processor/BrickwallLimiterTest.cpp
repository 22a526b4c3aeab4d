#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "processor/OutputStage.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace BrickwallLimiterTests
{

// The "Brickwall Limiter" switch: with it on, no sample leaves the processor beyond +-1,
// and output that stays within +-1 leaves it as it would with the switch off.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int chordBlock = ZelnProcessor::restoreSilentBlocks + 1;
constexpr float maxDrive = 36.0f;   // the top of "filterDrive", in dB

using Limiter = OutputStage::BrickwallLimiter;

void setPlain (ZelnProcessor& p, const char* id, float v)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

void loudSaw (ZelnProcessor& p)
{
    setPlain (p, "oscShape", (float) BufferOscillator::saw);
    setPlain (p, "filterDrive", maxDrive);
}

// Oscillators 1 and 2 panned apart, so that the channels differ.
void loudWideSaw (ZelnProcessor& p)
{
    loudSaw (p);
    setPlain (p, "pan12", 1.0f);
    setPlain (p, "pan12Detune", 0.3f);
}

// The chord peaks near 2.2 at the default output gain, near 0.9 at this one.
void quietSaw (ZelnProcessor& p)
{
    setPlain (p, "oscShape", (float) BufferOscillator::saw);
    setPlain (p, "gain", 0.2f);
}

void quietSine (ZelnProcessor& p)
{
    setPlain (p, "oscShape", (float) BufferOscillator::sine);
    setPlain (p, "gain", 0.3f);
}

std::unique_ptr<ZelnProcessor> makeProcessor (const std::function<void (ZelnProcessor&)>& patch, bool limiterOn)
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    patch (*p);
    setPlain (*p, "brickwallLimiter", limiterOn ? 1.0f : 0.0f);
    return p;
}

juce::MidiBuffer chordOn()
{
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

// Frames of every channel: take[ch][k].
using Take = std::vector<std::vector<float>>;

// The chord at chordBlock; the hook may change parameters and add events before each block.
using BlockHook = std::function<void (int block, juce::MidiBuffer& events)>;

Take render (ZelnProcessor& p, int channels, int numBlocks, const BlockHook& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    Take take ((size_t) channels);
    for (int b = 0; b < numBlocks; ++b)
    {
        auto midi = b == chordBlock ? chordOn() : juce::MidiBuffer();
        if (beforeBlock)
            beforeBlock (b, midi);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            take[(size_t) ch].insert (take[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return take;
}

// The magnitude of frame k's loudest channel.
float frameMagnitude (const Take& take, size_t k)
{
    float m = 0.0f;
    for (const auto& channel : take)
        m = std::max (m, std::abs (channel[k]));
    return m;
}

float peakOf (const Take& take, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t k = from; k < take[0].size(); ++k)
        peak = std::max (peak, frameMagnitude (take, k));
    return peak;
}

bool sameFrame (const Take& a, const Take& b, size_t k)
{
    for (size_t ch = 0; ch < a.size(); ++ch)
        if (std::bit_cast<uint32_t> (a[ch][k]) != std::bit_cast<uint32_t> (b[ch][k]))
            return false;
    return true;
}
} // namespace

//==============================================================================
// The kernel: a frame above 1 comes out at once at 1 on its loudest channel, with the
// same gain on the other.
TEST (BrickwallLimiterKernel, TheFirstFrameAboveOneIsHeldAtOneWithOneGainForBothChannels)
{
    struct Case { float left, right; };
    for (const Case c : { Case { 2.0f, 0.5f }, Case { -3.0f, 1.0f }, Case { 0.25f, -85.0f }, Case { 1.0000001f, 1.0f },
                          Case { 7.3f, -7.3f } })
    {
        SCOPED_TRACE (testing::Message() << c.left << ", " << c.right);
        Limiter limiter;
        float left[] = { 0.5f, c.left }, right[] = { -0.5f, c.right };
        float* channels[] = { left, right };
        limiter.process (channels, 2, 2);

        EXPECT_EQ (left[0], 0.5f);   // untouched before the peak
        EXPECT_EQ (right[0], -0.5f);
        const float peak = std::max (std::abs (c.left), std::abs (c.right));
        const float loudest = std::max (std::abs (left[1]), std::abs (right[1]));
        EXPECT_LE (loudest, 1.0f);
        EXPECT_GE (loudest, 1.0f - 1.0e-6f);
        EXPECT_NEAR (left[1], c.left / peak, 1.0e-6f);
        EXPECT_NEAR (right[1], c.right / peak, 1.0e-6f);
    }
}

// After a drop to -40 dB the gain rises by a factor e per release time, whatever the sample
// rate, and reaches exactly 1 after ln 100 release times; silence moves it as quiet samples do.
TEST (BrickwallLimiterKernel, TheGainRisesAtTheReleaseRateToExactlyOne)
{
    constexpr float depth = 100.0f;
    constexpr double rateTolerance = 0.002;   // the rounding of a per-sample factor this close to 1
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        Limiter heard, silent;
        heard.prepare (sampleRate);
        silent.prepare (sampleRate);
        float peak = depth;
        float* channels[] = { &peak };
        heard.process (channels, 1, 1);
        silent.gain = heard.gain;
        ASSERT_FLOAT_EQ (heard.gain, 1.0f / depth);

        const double releaseSamples = Limiter::releaseSeconds * sampleRate;
        const int oneReleaseTime = (int) std::lround (releaseSamples);
        const double toRest = std::log (depth) * releaseSamples;
        int reachedOne = 0;
        for (int k = 1; k <= (int) (toRest * (1.0 + rateTolerance)) + 1 && reachedOne == 0; ++k)
        {
            float quiet = 0.001f;
            float* q[] = { &quiet };
            heard.process (q, 1, 1);
            silent.passSilence (1);
            ASSERT_EQ (heard.gain, silent.gain) << "sample " << k;
            if (k == oneReleaseTime)
                EXPECT_NEAR (heard.gain, std::exp (1.0) / depth, rateTolerance * std::exp (1.0) / depth);
            if (heard.gain == 1.0f)
                reachedOne = k;
        }
        EXPECT_NEAR ((double) reachedOne, toRest, rateTolerance * toRest + 1.0);
        EXPECT_TRUE (heard.atRest());
    }
}

//==============================================================================
// A wide 4-note saw chord driven 36 dB into the filter: far above 1 with the switch off, held
// within +-1 with it on and still at full scale, in stereo and in a mono block.
TEST (BrickwallLimiter, HoldsADrivenChordWithinFullScale)
{
    TempHome home;
    constexpr int numBlocks = 100;
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto on = makeProcessor (loudWideSaw, true);
        auto off = makeProcessor (loudWideSaw, false);
        const auto limited = render (*on, channels, numBlocks);
        const auto open = render (*off, channels, numBlocks);

        const float openPeak = peakOf (open), limitedPeak = peakOf (limited);
        std::printf ("%d channel(s): peak %.2f with the switch off, %.7f with it on\n", channels, openPeak, limitedPeak);
        EXPECT_GT (openPeak, 10.0f);
        EXPECT_LE (limitedPeak, 1.0f);
        EXPECT_GT (limitedPeak, 0.99f);

        // Stereo: one gain, so each frame's channels keep their ratio.
        if (channels == 2)
        {
            int checked = 0;
            for (size_t k = 0; k < open[0].size(); ++k)
            {
                if (std::abs (open[0][k]) < 0.05f || std::abs (open[1][k]) < 0.05f)
                    continue;
                const float leftGain = limited[0][k] / open[0][k], rightGain = limited[1][k] / open[1][k];
                ASSERT_NEAR (leftGain, rightGain, 1.0e-5f * std::max (leftGain, rightGain) + 1.0e-6f) << "frame " << k;
                ++checked;
            }
            EXPECT_GT (checked, 1000);
        }
    }
}

// A burst of the driven chord, then its output gain turned far down: with the switch on the
// gain never rises faster than the release allows, and once it is back at 1 the quiet rest
// is bit for bit what the switch-off render plays.
TEST (BrickwallLimiter, AfterABurstTheGainReturnsSmoothlyToLeaveTheSoundUntouched)
{
    TempHome home;
    constexpr int burstEnd = chordBlock + 40;   // about 0.2 s of the chord at full drive
    constexpr int numBlocks = burstEnd + 250;
    constexpr float quietGain = 0.002f;
    auto on = makeProcessor (loudSaw, true);
    auto off = makeProcessor (loudSaw, false);
    auto turnDownAfterBurst = [] (ZelnProcessor& p)
    {
        return [&p] (int b, juce::MidiBuffer&)
        {
            if (b == burstEnd)
                setPlain (p, "gain", quietGain);
        };
    };
    const auto limited = render (*on, 2, numBlocks, turnDownAfterBurst (*on));
    const auto open = render (*off, 2, numBlocks, turnDownAfterBurst (*off));

    EXPECT_LE (peakOf (limited), 1.0f);
    const float openPeak = peakOf (open);
    ASSERT_GT (openPeak, 10.0f);

    // The gain each frame heard, where its loudest channel says enough about it.
    const double risePerSample = std::exp (1.0 / (Limiter::releaseSeconds * rate));
    constexpr float measurable = 0.01f;
    size_t lastOver = 0, lastDifferent = 0, measured = 0;
    double lastGain = 0.0;
    size_t lastMeasured = 0;
    for (size_t k = 0; k < open[0].size(); ++k)
    {
        if (frameMagnitude (open, k) > 1.0f)
            lastOver = k;
        if (! sameFrame (limited, open, k))
            lastDifferent = k;
        const size_t loud = std::abs (open[0][k]) >= std::abs (open[1][k]) ? 0 : 1;
        if (std::abs (open[loud][k]) < measurable)
            continue;
        const double gain = (double) limited[loud][k] / (double) open[loud][k];
        if (measured > 0)
        {
            // Rounding: of each product, and of the factor at every step between the two frames.
            const double allowed = lastGain * std::pow (risePerSample, (double) (k - lastMeasured))
                                   * (1.0 + 1.0e-5 + 2.0e-7 * (double) (k - lastMeasured));
            ASSERT_LE (gain, allowed)
                << "frame " << k << ": the gain rose from " << lastGain << " at frame " << lastMeasured;
        }
        lastGain = gain;
        lastMeasured = k;
        ++measured;
    }
    ASSERT_GT (measured, open[0].size() / 2);

    // From the deepest drop the gain is back at 1 within ln(peak) release times.
    const auto recovery = (size_t) std::ceil (std::log (openPeak) * Limiter::releaseSeconds * rate) + 1;
    std::printf ("last frame above 1 at %zu, last frame that differs at %zu (allowed up to %zu)\n", lastOver,
                 lastDifferent, lastOver + recovery);
    EXPECT_GT (lastDifferent, lastOver);
    EXPECT_LE (lastDifferent, lastOver + recovery);
    const size_t untouched = open[0].size() - lastDifferent - 1;
    EXPECT_GT (untouched, (size_t) rate / 2);
    EXPECT_GT (peakOf (open, lastDifferent + 1), 0.05f) << "the untouched passage must be heard";
    EXPECT_LT (peakOf (open, burstEnd * blockSize + blockSize), 1.0f);
}

// Output within +-1 is left bit for bit as the switch-off render plays it.
TEST (BrickwallLimiter, OutputWithinFullScaleIsTheSameWithTheSwitchOnOrOff)
{
    TempHome home;
    constexpr int numBlocks = 120;
    struct Case { const char* name; std::function<void (ZelnProcessor&)> patch; int channels; };
    const Case cases[] = {
        { "sine chord", quietSine, 2 },
        { "saw chord", quietSaw, 2 },
        { "saw chord, mono block", quietSaw, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto on = makeProcessor (c.patch, true);
        auto off = makeProcessor (c.patch, false);
        const auto limited = render (*on, c.channels, numBlocks);
        const auto open = render (*off, c.channels, numBlocks);
        const float peak = peakOf (open);
        ASSERT_GT (peak, 0.05f);
        ASSERT_LE (peak, 1.0f);
        for (size_t k = 0; k < open[0].size(); ++k)
            ASSERT_TRUE (sameFrame (limited, open, k)) << "frame " << k;
    }
}

// A restore starts the restored sound at full gain, not under the peaks of what played before.
TEST (BrickwallLimiter, ARestoreLeavesTheGainAtRest)
{
    TempHome home;
    juce::MemoryBlock quietState;
    makeProcessor (quietSaw, true)->getStateInformation (quietState);

    // The driven chord stops at once; the quiet patch comes back while the gain still
    // recovers from it, and its own chord follows the silence of the restore.
    constexpr float shortRelease = 0.005f;   // seconds
    constexpr int releaseBlock = chordBlock + 20;
    constexpr int restoreBlock = releaseBlock + 3;
    constexpr int restoredChord = restoreBlock + ZelnProcessor::restoreSilentBlocks;
    constexpr int numBlocks = restoredChord + 40;
    auto play = [&quietState] (bool limiterOn)
    {
        auto p = makeProcessor (loudSaw, limiterOn);
        setPlain (*p, "release", shortRelease);
        return render (*p, 2, numBlocks, [&] (int b, juce::MidiBuffer& events)
        {
            if (b == releaseBlock)
                for (int note : { 48, 55, 60, 64 })
                    events.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            if (b == restoreBlock)
            {
                p->setStateInformation (quietState.getData(), (int) quietState.getSize());
                setPlain (*p, "brickwallLimiter", limiterOn ? 1.0f : 0.0f);
            }
            if (b == restoredChord)
                events = chordOn();
        });
    };
    const auto limited = play (true);
    const auto open = play (false);

    const auto restoredSound = (size_t) (restoredChord * blockSize);
    ASSERT_GT (peakOf (open), 10.0f);
    ASSERT_GT (peakOf (open, restoredSound), 0.05f);
    ASSERT_LE (peakOf (open, (size_t) (releaseBlock + 1) * blockSize), 1.0f);
    for (size_t k = restoredSound; k < open[0].size(); ++k)
        ASSERT_TRUE (sameFrame (limited, open, k)) << "frame " << k;
}

// Blocks that the host sends without channels move the gain on as heard blocks would.
TEST (BrickwallLimiter, BlocksWithoutChannelsMoveTheGainOnAsIfHeard)
{
    TempHome home;
    auto heard = makeProcessor (loudSaw, true);
    auto unheard = makeProcessor (loudSaw, true);
    juce::AudioBuffer<float> heardOut (2, blockSize), unheardOut (2, blockSize), noChannels (0, blockSize);
    constexpr int offFrom = chordBlock + 10, offTo = chordBlock + 30, numBlocks = chordBlock + 60;
    for (int b = 0; b < numBlocks; ++b)
    {
        auto midi = b == chordBlock ? chordOn() : juce::MidiBuffer();
        auto copy = midi;
        heard->processBlock (heardOut, midi);
        const bool deaf = b >= offFrom && b < offTo;
        unheard->processBlock (deaf ? noChannels : unheardOut, copy);
        if (deaf)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (heardOut.getSample (ch, i)), std::bit_cast<uint32_t> (unheardOut.getSample (ch, i)))
                    << "block " << b << ", channel " << ch << ", sample " << i;
    }
    EXPECT_LT (heard->limiter.gain, 1.0f) << "the chord must still be held down";
}

} // namespace BrickwallLimiterTests
