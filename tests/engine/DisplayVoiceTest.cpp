#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/MagnetEngine.h"
#include "engine/PreFilter.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace DisplayVoiceTests
{

// Voice 0 renders the editor's waveform frames through the real block loop.
namespace
{
constexpr int hostBlock = 512;
constexpr double displayHz = 65.41;

class DisplayVoice : public ::testing::Test
{
protected:
    void prepare (double rate, bool fullMode)
    {
        sampleRate = rate;
        p = std::make_unique<ZelnProcessor>();
        p->setRateAndBufferSizeDetails (rate, hostBlock);
        p->prepareToPlay (rate, hostBlock);
        p->fullDisplayMode = fullMode;
        buffer.setSize (2, hostBlock);
        setRaw ("oscShape", (float) BufferOscillator::sine);
        setRaw ("mag0_exists", 0.0f);
    }

    void setRaw (const char* id, float value) { p->apvts.getRawParameterValue (id)->store (value); }

    void runBlock()
    {
        juce::MidiBuffer midi (pending);
        pending.clear();
        p->processBlock (buffer, midi);
    }

    // The frame pushed into a display buffer since the last pop; empty when none was.
    std::vector<float> pop (int displayBuffer)
    {
        std::vector<float> frame (DisplayBuffer::capacity);
        frame.resize ((size_t) p->displayBuffers[(size_t) displayBuffer].popBuffer (frame.data(), DisplayBuffer::capacity));
        return frame;
    }

    std::vector<float> requestFrame (int displayBuffer = 0)
    {
        p->displayFrameRequest = true;
        runBlock();
        return pop (displayBuffer);
    }

    // Sample k of a frame: the oscillator reads its phase after advancing. In the last 1/2048 of
    // the cycle the wavetable holds its last point instead of interpolating across the end.
    float bareSine (int k) const
    {
        constexpr double tableSize = 2048.0;
        double phase = (k + 1) * displayHz / sampleRate;
        phase -= std::floor (phase);
        phase = std::min (phase, (tableSize - 1.0) / tableSize);
        return (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase);
    }

    // A magnet at x pulling to level 0 with the default radius 0.1.
    void placeMagnet (int m, float x, int group)
    {
        const auto prefix = "mag" + juce::String (m);
        setRaw ((prefix + "_exists").toRawUTF8(), 1.0f);
        setRaw ((prefix + "_cluster").toRawUTF8(), (float) group);
        // As the editor places a magnet: through its knobs, which the motion follows.
        setRaw (("magLeftRight" + juce::String (m)).toRawUTF8(), 2.0f * x - 1.0f);
        setRaw (("magUpDown" + juce::String (m)).toRawUTF8(), 0.0f);
    }

    static bool silent (const std::vector<float>& frame)
    {
        for (float v : frame)
            if (v != 0.0f)
                return false;
        return ! frame.empty();
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer pending;
    double sampleRate = 44100.0;
};

TEST_F (DisplayVoice, OneBareSineCycleAt6541HzPerRequestInBothModes)
{
    struct Case { double rate; bool full; size_t length; };
    const Case cases[] = { { 44100.0, false, 674 }, { 48000.0, false, 733 }, { 44100.0, true, 674 },
                           { 48000.0, true, 733 }, { 192000.0, false, 2048 } };
    for (auto c : cases)
    {
        prepare (c.rate, c.full);
        runBlock();   // the processor asks for a frame at construction
        const auto frame = pop (0);
        ASSERT_EQ (frame.size(), c.length) << c.rate << " full " << c.full;
        for (size_t k = 0; k < frame.size(); ++k)
            ASSERT_NEAR (frame[k], bareSine ((int) k), 1.0e-5f) << c.rate << " full " << c.full << " sample " << k;
        EXPECT_FALSE (p->displayFrameRequest.load());
    }
}

TEST_F (DisplayVoice, NothingIsPushedWithoutARequest)
{
    for (bool full : { false, true })
    {
        prepare (44100.0, full);
        runBlock();
        ASSERT_EQ (pop (0).size(), 674u);
        runBlock();
        runBlock();
        EXPECT_TRUE (pop (0).empty()) << full;
        EXPECT_EQ (requestFrame().size(), 674u) << full;
    }
}

TEST_F (DisplayVoice, CycleSkipBlanksWholeFramesOrPartsOfEverySecondOne)
{
    for (bool full : { false, true })
    {
        prepare (44100.0, full);
        runBlock();
        pop (0);

        // Skip 2: two silent frames, then one that shows the waveform.
        setRaw ("pfCycleSkip", 2.0f);
        std::vector<bool> shown;
        for (int frame = 0; frame < 9; ++frame)
            shown.push_back (! silent (requestFrame()));
        const std::vector<bool> everyThird { false, true, false, false, true, false, false, true, false };
        EXPECT_EQ (shown, everyThird) << full;

        // Skip -0.5: every second frame loses its first half.
        setRaw ("pfCycleSkip", -0.5f);
        for (int frame = 0; frame < 4; ++frame)
        {
            const auto f = requestFrame();
            ASSERT_EQ (f.size(), 674u);
            const bool blanked = frame % 2 == 0;
            EXPECT_NEAR (f[100], blanked ? 0.0f : bareSine (100), 1.0e-5f) << frame;
            EXPECT_NEAR (f[336], blanked ? 0.0f : bareSine (336), 1.0e-5f) << frame;
            EXPECT_NEAR (f[400], bareSine (400), 1.0e-5f) << frame;
        }
    }
}

TEST_F (DisplayVoice, GroupDisplayRendersEachGroupAndTheRestSeparately)
{
    prepare (44100.0, true);
    runBlock();
    pop (0);

    // Only a magnet of the second group, pulling the sine's crest at a quarter cycle to 0.
    placeMagnet (0, 0.25f, 1);
    const auto main = requestFrame (0);
    const auto first = pop (2);
    const auto second = pop (3);
    const auto force = pop (1);

    const int crest = 674 / 4 - 1;
    ASSERT_EQ (main.size(), 674u);
    EXPECT_TRUE (first.empty());
    ASSERT_EQ (second.size(), 674u);
    EXPECT_NEAR (main[crest], 1.0f, 1.0e-3f);       // the ungrouped magnets: none
    EXPECT_NEAR (second[crest], 0.0f, 0.05f);
    EXPECT_NEAR (second[0], bareSine (0), 1.0e-5f);
    ASSERT_EQ (force.size(), 674u);                   // the magnets alone over the bare cycle
    EXPECT_NEAR (force[crest], 0.0f, 0.05f);

    // The group display off: the main frame shows every magnet.
    p->groupDisplayOn = false;
    const auto all = requestFrame (0);
    EXPECT_NEAR (all[crest], 0.0f, 0.05f);
    EXPECT_TRUE (pop (3).empty());
}

TEST_F (DisplayVoice, FramesFeedTheTotalVariationAndTheWaveFollowers)
{
    prepare (44100.0, true);
    runBlock();
    pop (0);

    // While a follower runs, the block loop asks for a frame of its own every 1/30 s of audio,
    // the first in the block that starts it; the screen's requests move no follower.
    auto& follower = p->waveFollowers[0];
    p->requestWaveFollower (0, true);
    runBlock();
    const auto frame = pop (0);
    const int period = (int) (44100.0 / 30.0);
    ASSERT_EQ (frame.size(), 674u);

    float total = 0.0f, stepped = 0.0f;
    for (size_t i = 1; i < frame.size(); ++i)
        total += std::abs (frame[i] - frame[i - 1]);
    for (size_t j = 64; j < frame.size(); j += 64)
        stepped += std::abs (frame[j] - frame[j - 64]);
    EXPECT_NEAR (p->displayVariation.load(), total, 1.0e-4f);
    EXPECT_NEAR (follower.variation, stepped, 1.0e-4f);
    EXPECT_NEAR (follower.reference, stepped, 1.0e-4f);   // a new record takes its first variation at once
    EXPECT_NEAR (follower.target, 0.5f, 1.0e-4f);

    // A changed waveform: the reference starts a 90-frame ramp towards the new variation,
    // at the follower's next frame and not before.
    placeMagnet (0, 0.25f, -1);
    requestFrame (0);
    EXPECT_NEAR (follower.variation, stepped, 1.0e-4f) << "a frame the screen asked for";
    for (int blocks = 2; (blocks + 1) * hostBlock < period; ++blocks)
        runBlock();
    EXPECT_NEAR (follower.variation, stepped, 1.0e-4f);
    runBlock();
    const float changed = follower.variation;
    ASSERT_GT (std::abs (changed - stepped), 0.01f);
    const float reference = stepped + (changed - stepped) / 90.0f;
    EXPECT_NEAR (follower.reference, reference, 1.0e-4f);
    EXPECT_NEAR (follower.target, juce::jlimit (0.0f, 1.0f, 0.5f * changed / reference), 1.0e-4f);
    EXPECT_FALSE (pop (0).empty());
}

TEST_F (DisplayVoice, EnvelopeSourcesFollowTheNewestSoundingVoice)
{
    prepare (48000.0, false);
    auto& router = p->router;
    const float sentinel[1] = { 0.25f };
    router.voiceSourceBuffers[0] = sentinel;
    runBlock();
    EXPECT_EQ (router.voiceSourceBuffers[0], sentinel);   // no voice has sounded yet

    pending.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock();
    pending.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    runBlock();
    ASSERT_EQ (p->recentVoiceCount, 2);
    const auto* newest = p->recentVoices[1];
    for (size_t k = 0; k < SynthVoice::envelopeSources.size(); ++k)
    {
        const float* curve = newest->modBuffers[(size_t) SynthVoice::envelopeSourceBuffers[k]].data();
        EXPECT_EQ (router.voiceSourceBuffers[k], curve) << k;
        EXPECT_EQ (router.getSourcePosition (SynthVoice::envelopeSources[k]), curve[0]) << k;
    }
}

TEST_F (DisplayVoice, GroupEnginesAndPreFiltersExistFromPreparation)
{
    prepare (48000.0, true);
    auto* display = p->voices[0];
    ASSERT_NE (display, nullptr);
    for (int g = 0; g < SynthVoice::numGroupDisplays; ++g)
    {
        ASSERT_NE (display->getDisplayEngine (g), nullptr) << g;
        ASSERT_NE (display->getDisplayPreFilter (g), nullptr) << g;
        EXPECT_EQ (display->getDisplayEngine (g)->getSampleRate(), 48000.0);
        EXPECT_EQ (display->getDisplayPreFilter (g)->getSampleRate(), 48000.0);
    }
    EXPECT_EQ (p->voices[1]->getDisplayEngine (0), nullptr);
}
} // namespace

} // namespace DisplayVoiceTests
