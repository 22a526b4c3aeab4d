/*
 * Checks ExtraOscNode and SubOscNode by the sound they produce: peaks, the amplitude of a partial,
 * or a frequency counted from zero crossings. A node is either driven alone on plain buffers or
 * heard through the voices of a VoiceFixture. Driven alone, it is prepared, given its settings,
 * and then called block after block on the same buffers, which it changes in place while its phase
 * carries on from one call to the next. The expected figures are worked out from the gain and
 * pitch rules, so a change to either rule has to be matched in the case tables.
 */
#include "engine/VoiceFixture.h"
#include "engine/WaveShapes.h"

namespace ExtraOscTests
{

namespace
{
// The voice tests skip the first 0.2 s at 48 kHz, so that the envelope rests at its sustain level,
// and measure over the full second after it.
constexpr size_t settled = 9600;
constexpr size_t window = 48000;
// The equal-power gain of each side at centre pan: the two squares add up to 1.
constexpr float cosQuarterPi = 0.70710678f;
constexpr int nodeBlock = 512;

struct NodeOutput
{
    std::vector<float> left, right;
};

// Renders an extra oscillator alone, in voice-sized sub-blocks, onto silence.
NodeOutput renderNode (ExtraOscNode& node, int numSamples, const float* fm = nullptr)
{
    NodeOutput out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int p = 0; p < numSamples; p += nodeBlock)
    {
        // The last block takes what is left: 4800 samples make nine blocks of 512 and one of 192.
        const int m = std::min (nodeBlock, numSamples - p);
        // Every block gets the same pointer and so reads from the start of fm, which needs
        // nodeBlock samples and not numSamples. A modulation that should run on unbroken has to be
        // constant or repeat within the block.
        node.fmInput = fm;
        node.processStereo (out.left.data() + p, out.right.data() + p, m);
    }
    return out;
}

ExtraOscNode makeNode (int shape, float hz)
{
    ExtraOscNode node;
    node.prepare (VoiceFixture::rate, nodeBlock);
    node.shape = shape;
    node.setFrequency (hz);
    return node;
}

// One cycle without a repeated first sample at the end, as i / size stays below 1. Nodes are given
// a pointer into the array, so the caller keeps it in a local declared before the node.
std::array<float, SubOscNode::defaultTableSize> sineTable()
{
    std::array<float, SubOscNode::defaultTableSize> t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = WaveShapes::oscillator ((float) i / (float) t.size(), WaveShapes::sine);
    return t;
}
} // namespace

TEST (ExtraOsc, OctaveUpSineAddsAPartialAtTwiceTheNote)
{
    VoiceFixture f;
    // Voice 0 keeps its settings, so the expected partial shows only if the note lands on one of
    // the other voices.
    for (int i = 1; i < f.synth().getNumVoices(); ++i)
    {
        auto& extra = *f.voice (i).extraOsc[0];
        extra.shape = WaveShapes::sine;
        extra.level = 1.0f;
        extra.octave = 1;
        extra.pan = 0.0f;
    }
    f.noteOn (60);
    const auto out = f.render ((int) (settled + window));

    // Level 1 is +6 dB (1.9953), centred at cos(pi/4) on each side, under the same envelope.
    const float expected = VoiceFixture::sustainLevel * 1.9953f * cosQuarterPi;
    for (const auto* channel : { &out.left, &out.right })
    {
        EXPECT_NEAR (VoiceFixture::partial (*channel, 2.0f * VoiceFixture::middleC, settled, window), expected, 0.01f);
        // The main oscillator must keep its own level: the extra one is added to it and does not
        // replace it.
        EXPECT_NEAR (VoiceFixture::partial (*channel, VoiceFixture::middleC, settled, window),
                     VoiceFixture::sustainLevel, 0.01f);
    }
}

TEST (ExtraOsc, LevelAndPanSetEachSidesGain)
{
    struct Case { float level, pan, left, right; };
    // Level 0 is -3 dB (0.7079) and level 1 is +6 dB. Below 0 the gain falls in a straight line to
    // silence at -1, so -0.5 gives 0.7079 x 0.5 = 0.35395. Hard pan gives one side the whole gain
    // and the other none.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.7079f * cosQuarterPi, 0.7079f * cosQuarterPi },
        { 1.0f, 0.0f, 1.9953f * cosQuarterPi, 1.9953f * cosQuarterPi },
        { -0.5f, 0.0f, 0.35395f * cosQuarterPi, 0.35395f * cosQuarterPi },
        { 1.0f, -1.0f, 1.9953f, 0.0f },
        { 0.0f, 1.0f, 0.0f, 0.7079f },
        { -1.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& tc : cases)
    {
        auto node = makeNode (WaveShapes::sine, 1000.0f);
        node.level = tc.level;
        node.pan = tc.pan;
        const auto out = renderNode (node, 4800);
        // At 1000 Hz a cycle is 48 samples long and one of them falls on the crest, so the peak
        // equals the gain.
        EXPECT_NEAR (VoiceFixture::peak (out.left, 0, 4800), tc.left, 1.0e-3f) << tc.level << " " << tc.pan;
        EXPECT_NEAR (VoiceFixture::peak (out.right, 0, 4800), tc.right, 1.0e-3f) << tc.level << " " << tc.pan;
    }
}

TEST (ExtraOsc, PitchFollowsOctaveDetuneAndMainModulation)
{
    // One block is enough, since renderNode hands over the same pointer for each block and the
    // value is constant.
    const std::vector<float> halfFm (nodeBlock, 0.5f);
    struct Case { int octave; float detune, amFm; bool fm; float hz; };
    // Detune counts in semitones: octave 1 with detune 0.5 is 12.5 semitones up, about 411.7 Hz.
    // At depth 0.5 the steady 0.5 adds a quarter of 200 Hz, which gives 250.
    const Case cases[] = {
        { 0, 0.0f, 0.0f, false, 200.0f },
        { 1, 0.5f, 0.0f, false, 200.0f * std::exp2 (12.5f / 12.0f) },
        { -2, 0.0f, 0.0f, false, 50.0f },
        // A steady main signal of 0.5 at depth |amFm| f raises the frequency by half.
        { 0, 0.0f, 1.0f, true, 300.0f },
        { 0, 0.0f, 0.5f, true, 250.0f },
    };

    for (const auto& tc : cases)
    {
        auto node = makeNode (WaveShapes::sine, 200.0f);
        node.octave = tc.octave;
        node.detune = tc.detune;
        node.amFm = tc.amFm;
        const auto out = renderNode (node, 48000, tc.fm ? halfFm.data() : nullptr);
        EXPECT_NEAR (VoiceFixture::zeroCrossingHz (out.left, 0, 48000), tc.hz, 0.05f) << tc.octave << " " << tc.amFm;
    }
}

TEST (ExtraOsc, SilentShapesAndAnEmptyMagnetCycleAddNothing)
{
    // A length of 1 leaves no segment to interpolate along. The table holds 0.9 and is set for all
    // three shapes, so any read of it would break the exact zero below.
    int32_t length = 1;
    const float cycle[2] = { 0.9f, 0.9f };
    for (int shape : { ExtraOscNode::shapeNone, ExtraOscNode::shapeSilence, ExtraOscNode::shapeMagnetCycle })
    {
        auto node = makeNode (shape, 440.0f);
        node.level = 1.0f;
        node.customTable = cycle;
        node.customLength = &length;
        const auto out = renderNode (node, 1024);
        EXPECT_EQ (VoiceFixture::peak (out.left, 0, 1024), 0.0f) << shape;
        EXPECT_EQ (VoiceFixture::peak (out.right, 0, 1024), 0.0f) << shape;
    }

    // A usable magnet cycle is read with linear interpolation over its length.
    const float ramp[3] = { 0.0f, 1.0f, 0.0f };
    length = 3;
    auto node = makeNode (ExtraOscNode::shapeMagnetCycle, 480.0f);
    node.pan = -1.0f;
    node.level = 0.0f;
    node.customTable = ramp;
    node.customLength = &length;
    // The phase steps by 480 / 48000 = 0.01 before each read, so index 24 reads 25 x 0.01 = 0.25.
    // Three points span two segments: 0.25 x 2 = 0.5, halfway from 0 to 1.
    std::vector<float> left (25), right (25);
    node.processStereo (left.data(), right.data(), 25);
    // Phase 0.25 (sample 24 at 480 Hz) sits halfway up the first segment.
    EXPECT_NEAR (left[24], 0.7079f * 0.5f, 1.0e-4f);
}

TEST (ExtraOsc, MainVolumeScalesTheMainOscillator)
{
    struct Case { float mainVol, gain; };
    // Unlike level, mainVol is unity at 0. Below 0 the gain is 1 + mainVol, so -0.5 halves the
    // signal; a value just off 0 must stay at unity within the tolerance.
    const Case cases[] = { { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 1.0f, 1.9953f }, { -0.5f, 0.5f }, { 0.0005f, 1.0f } };

    for (const auto& tc : cases)
    {
        VoiceFixture f;
        // One slot alone sets mainVol, so the measured gain comes from a single node.
        for (int i = 1; i < f.synth().getNumVoices(); ++i)
            f.voice (i).extraOsc[2]->mainVol = tc.mainVol;
        f.noteOn (60);
        const auto out = f.render ((int) (settled + window));
        EXPECT_NEAR (VoiceFixture::partial (out.left, VoiceFixture::middleC, settled, window),
                     VoiceFixture::sustainLevel * tc.gain, 0.01f) << tc.mainVol;
    }
}

//==============================================================================
TEST (SubOsc, CrossfadeAndBlendChooseTheOctavesDown)
{
    const auto table = sineTable();
    struct Case { float mix, blend; bool full; float at220, at110, at440; };
    const Case cases[] = {
        { 1.0f, 0.0f, false, 1.0f, 0.0f, 0.0f },   // replaced by the sub one octave down
        { 1.0f, 1.0f, false, 0.0f, 1.0f, 0.0f },   // two octaves down
        { 1.0f, 0.5f, false, 0.5f, 0.5f, 0.0f },   // both, averaged
        { 0.5f, 0.0f, false, 0.5f, 0.0f, 0.5f },   // half the voice, half the sub
        { 1.0f, 0.0f, true, 0.0f, 0.0f, 1.0f },    // "Sub: Full" leaves the crossfade to the sub layer
    };

    for (const auto& tc : cases)
    {
        SubOscNode sub;
        sub.prepare (VoiceFixture::rate, nodeBlock);
        sub.setFrequency (440.0f);
        sub.table = table.data();
        sub.subMix = tc.mix;
        sub.octaveBlend = tc.blend;
        handover::Relaxed<bool> full { tc.full };
        sub.fullQuality = &full;
        sub.noteOn (1.0f);

        // One second holds whole cycles of 110, 220 and 440 Hz, so no partial leaks into the
        // measurement of another.
        const int n = 48000;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f);
        for (int p = 0; p < n; p += nodeBlock)
            sub.processStereo (left.data() + p, right.data() + p, std::min (nodeBlock, n - p));

        // Equal inputs must give equal outputs to the bit; this also lets the checks below measure
        // the left side alone.
        EXPECT_EQ (left, right);
        EXPECT_NEAR (VoiceFixture::partial (left, 220.0f, 0, (size_t) n), tc.at220, 0.01f) << tc.mix << " " << tc.blend;
        EXPECT_NEAR (VoiceFixture::partial (left, 110.0f, 0, (size_t) n), tc.at110, 0.01f) << tc.mix << " " << tc.blend;
        EXPECT_NEAR (VoiceFixture::partial (left, 440.0f, 0, (size_t) n), tc.at440, 0.01f) << tc.mix << " " << tc.blend;
    }
}

TEST (SubOsc, SourceAddsASmoothedCopyAtFourTimesTheLevel)
{
    // A steady sub of 0.5 settles the copy at 2.0 with a step of 0.02 per sample.
    std::array<float, SubOscNode::defaultTableSize> table;
    // A flat table reads 0.5 at any phase, so the test needs no frequency and sees the smoothing
    // alone.
    table.fill (0.5f);
    SubOscNode sub;
    sub.prepare (VoiceFixture::rate, nodeBlock);
    sub.table = table.data();
    sub.sourceLevel = 1.0f;

    // The right side starts at 0.25 to show that the copy is added to the signal already there.
    std::vector<float> left (nodeBlock, 0.0f), right (nodeBlock, 0.25f);
    sub.processStereo (left.data(), right.data(), nodeBlock);
    for (int n : { 1, 50, 200 })
    {
        // One-pole smoothing from 0: after n steps the remaining distance is 0.98 to the power n.
        // That gives about 0.04 after 1 step, 1.27 after 50 and 1.96 after 200; step n is found at
        // index n - 1.
        const float expected = 2.0f * (1.0f - std::pow (1.0f - 0.01999998f, (float) n));
        EXPECT_NEAR (left[(size_t) n - 1], expected, 1.0e-4f) << n;
        EXPECT_NEAR (right[(size_t) n - 1], 0.25f + expected, 1.0e-4f) << n;
    }
    EXPECT_NEAR (left[nodeBlock - 1], 2.0f, 1.0e-3f);
}

TEST (SubOsc, WithoutTableOrAmountsTheSignalPassesUnchanged)
{
    const auto table = sineTable();
    // Two separate reasons to do nothing: a full crossfade without a table to read, and a table
    // with the amounts left at their defaults.
    for (bool withTable : { false, true })
    {
        SubOscNode sub;
        sub.prepare (VoiceFixture::rate, nodeBlock);
        if (withTable)
            sub.table = table.data();
        else
            sub.subMix = 1.0f;
        std::vector<float> left (64, 0.3f), right (64, -0.2f);
        sub.processStereo (left.data(), right.data(), 64);
        EXPECT_EQ (left, std::vector<float> (64, 0.3f));
        EXPECT_EQ (right, std::vector<float> (64, -0.2f));
    }
}

TEST (SubOsc, APitchModulatedFarPastTheSampleRateKeepsThePhasesInOneCycle)
{
    // "pitch" and "octaveShift" taken past their knobs can put a note above 96 kHz, where the
    // octave down steps more than a whole cycle per sample. Its phase once climbed without end,
    // until the table read's index outgrew its integer and the sub turned to noise far above
    // full scale. Here: 6 and 40 times the sample rate, for over four seconds of samples.
    const auto table = sineTable();
    // At 6 times the rate the sub phases step 3 and 1.5 cycles per sample, at 40 times 20 and 10.
    // Taking off a single cycle per sample would not keep them below 1.
    for (float timesTheRate : { 6.0f, 40.0f })
    {
        SubOscNode sub;
        sub.prepare (VoiceFixture::rate, nodeBlock);
        sub.setFrequency (timesTheRate * (float) VoiceFixture::rate);
        sub.table = table.data();
        sub.subMix = 1.0f;
        sub.octaveBlend = 0.5f;
        sub.noteOn (1.0f);

        std::vector<float> left (nodeBlock), right (nodeBlock);
        constexpr int blocks = 400;
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            // The node works in place, so without clearing, its last output would be the next
            // block's input.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            sub.processStereo (left.data(), right.data(), nodeBlock);
            for (float v : left)
                largest = std::max (largest, std::abs (v));
            // Checked after every block, so that a failure names the first block where a phase
            // left the cycle.
            ASSERT_TRUE (sub.phaseDown1 >= 0.0 && sub.phaseDown1 < 1.0) << timesTheRate << " block " << b;
            ASSERT_TRUE (sub.phaseDown2 >= 0.0 && sub.phaseDown2 < 1.0) << timesTheRate << " block " << b;
        }
        // The blend averages two sines of full scale, so their sum cannot pass 1.
        EXPECT_LE (largest, 1.0f) << timesTheRate;
    }
}

TEST (SubOsc, VoiceSubMixFollowsTheParameter)
{
    VoiceFixture f;
    // With full quality on, the node would leave the crossfade to the sub layer and the note would
    // keep its own partial.
    f.processor->flags.subFullQuality = false;
    f.setParam ("subMix", 1.0f);
    f.noteOn (60);
    const auto out = f.render ((int) (settled + window));

    EXPECT_NEAR (VoiceFixture::partial (out.left, VoiceFixture::middleC / 2.0f, settled, window),
                 VoiceFixture::sustainLevel, 0.01f);
    // At full mix the sub replaces the main oscillator, so the note's own partial must be gone.
    EXPECT_LT (VoiceFixture::partial (out.left, VoiceFixture::middleC, settled, window), 0.01f);
    EXPECT_EQ (out.left, out.right);
}

} // namespace ExtraOscTests
