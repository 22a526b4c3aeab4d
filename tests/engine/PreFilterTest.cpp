#include "engine/VoiceFixture.h"
#include "engine/MagnetEngine.h"
#include "engine/PreFilter.h"
#include "engine/SynthVoice.h"
#include "support/Progress.h"

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace PreFilterTests
{

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::vector<float> noise (size_t length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

PreFilter plainStage (const PreFilter::Values& values, float hz = 100.0f)
{
    PreFilter stage;
    stage.prepare (rate, block);
    stage.setPlainValues (values);
    stage.setFrequency (hz);
    return stage;
}

// Both channels through processStereo in blocks.
void runStereo (PreFilter& stage, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t start = 0; start < left.size(); start += block)
        stage.processStereo (left.data() + start, right.data() + start,
                             (int) std::min ((size_t) block, left.size() - start));
}

// Steady-state gain of a sine through the stage's left channel.
double sineGain (PreFilter& stage, double hz, float amplitude)
{
    const int settle = (int) rate, window = (int) rate;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    std::vector<float> left ((size_t) (settle + window)), right;
    for (size_t n = 0; n < left.size(); ++n)
        left[n] = amplitude * (float) std::sin (w * (double) n);
    right = left;
    runStereo (stage, left, right);

    std::complex<double> bin;
    for (int n = settle; n < settle + window; ++n)
        bin += (double) left[(size_t) n] * std::polar (1.0, -w * n);
    return 2.0 * std::abs (bin) / window / amplitude;
}
} // namespace

TEST (PreFilter, EveryVoicesStageNineIsLinkedToTheCacheRouterAndDisplayVariation)
{
    EngineFixture f (48000.0);
    auto& p = *f.processor;
    for (int i = 0; i < p.numVoices; ++i)
    {
        auto* voice = p.voices[(size_t) i];
        auto* stage = voice->getPreFilter();
        ASSERT_EQ (static_cast<SignalNode*> (stage), voice->chain.getNode (SynthVoice::preFilterStage)) << i;
        EXPECT_EQ (stage->getName(), "PreFilter");
        EXPECT_EQ (stage->paramCache, &p.paramCache) << i;
        EXPECT_EQ (stage->router, &p.router) << i;
        EXPECT_EQ (stage->variation, &p.displayVariation) << i;
        EXPECT_EQ (stage->getSampleRate(), 48000.0) << i;

        // The group signals' pre-filters exist before any block runs.
        for (int g = 0; g < 2; ++g)
        {
            ASSERT_NE (voice->getGroupPreFilter (g), nullptr) << i;
            EXPECT_EQ (voice->getGroupPreFilter (g)->getSampleRate(), 48000.0) << i;
        }
    }
}

TEST (PreFilter, ReadsItsFiveControlsThroughTheCacheElseItsPlainValues)
{
    EngineFixture f;
    auto& stage = *f.processor->voices[3]->getPreFilter();
    f.setRaw ("pfCycleSkip", 2.0f);
    f.setRaw ("pfCurvature", 0.25f);
    f.setRaw ("pfCutoff", -0.5f);
    f.setRaw ("pfReso", 0.75f);
    f.setRaw ("pfDryWet", 0.5f);
    const auto v = stage.currentValues();
    EXPECT_EQ (v.cycleSkip, 2.0f);
    EXPECT_EQ (v.curvature, 0.25f);
    EXPECT_EQ (v.cutoff, -0.5f);
    EXPECT_EQ (v.resonance, 0.75f);
    EXPECT_EQ (v.dryWet, 0.5f);

    PreFilter plain;
    plain.setPlainValues ({ 1.0f, 0.0f, 0.0f, 0.0f, 1.0f });
    EXPECT_EQ (plain.currentValues().cycleSkip, 1.0f);
}

TEST (PreFilter, AStageThatStaysOffWakesWithTheFirstEditThatTurnsItOn)
{
    // An off stage whose values hold skips its blocks without looking further; the block after
    // an edit must come out as from a stage fed the same values directly.
    struct Step { const char* id; float value; };
    const Step steps[] = { { nullptr, 0.0f },        { nullptr, 0.0f },       { "pfCutoff", 0.4f },
                           { nullptr, 0.0f },        { "pfCutoff", 0.0f },    { nullptr, 0.0f },
                           { "pfCurvature", 0.3f },  { nullptr, 0.0f },       { "pfDryWet", 0.0f },
                           { nullptr, 0.0f },        { "pfDryWet", 0.7f },    { "pfCurvature", 0.0f },
                           { "pfCycleSkip", 0.5f },  { nullptr, 0.0f },       { "pfCycleSkip", 0.0f },
                           { nullptr, 0.0f },        { "pfCutoff", -0.3f },   { nullptr, 0.0f } };
    constexpr int n = 64;

    EngineFixture f;
    PreFilter cached;
    cached.bind (&f.paramCache(), &f.router(), nullptr);
    cached.prepare (rate, block);
    cached.setFrequency (100.0f);
    PreFilter::Values v { 0.0f, 0.0f, 0.0f, 0.3f, 1.0f };
    f.setRaw ("pfCycleSkip", v.cycleSkip);
    f.setRaw ("pfCurvature", v.curvature);
    f.setRaw ("pfCutoff", v.cutoff);
    f.setRaw ("pfReso", v.resonance);
    f.setRaw ("pfDryWet", v.dryWet);
    PreFilter plain = plainStage (v);

    const auto inL = noise (std::size (steps) * n, 7), inR = noise (std::size (steps) * n, 8);
    for (size_t b = 0; b < std::size (steps); ++b)
    {
        SCOPED_TRACE (b);
        if (const auto* id = steps[b].id)
        {
            f.setRaw (id, steps[b].value);
            const std::string name (id);
            float& knob = name == "pfCutoff" ? v.cutoff : name == "pfCurvature" ? v.curvature
                          : name == "pfDryWet" ? v.dryWet : v.cycleSkip;
            knob = steps[b].value;
            plain.setPlainValues (v);
        }
        std::vector<float> cachedL (inL.begin() + (long) (b * n), inL.begin() + (long) ((b + 1) * n));
        std::vector<float> cachedR (inR.begin() + (long) (b * n), inR.begin() + (long) ((b + 1) * n));
        auto plainL = cachedL, plainR = cachedR;
        cached.processStereo (cachedL.data(), cachedR.data(), n);
        plain.processStereo (plainL.data(), plainR.data(), n);
        ASSERT_EQ (cachedL, plainL);
        ASSERT_EQ (cachedR, plainR);
        ASSERT_EQ (cached.widthSignal, plain.widthSignal);
    }
}

TEST (PreFilter, CycleSkipMutesCyclesInStepWithTheNote)
{
    // 100 Hz at 48 kHz: 480-sample cycles. Cycle k (from 0) at position u within it.
    struct Case
    {
        const char* name;
        float skip, dryWet;
        bool (*muted) (int k, double u);
        float mutedLevel;   // of a constant 0.5
    };
    const Case cases[] = {
        { "skip 1", 1.0f, 1.0f, [] (int k, double) { return k % 2 == 1; }, 0.0f },
        { "skip 0.5", 0.5f, 1.0f, [] (int k, double u) { return k % 2 == 1 && u >= 0.5; }, 0.0f },
        { "skip -0.5", -0.5f, 1.0f, [] (int k, double u) { return k % 2 == 1 && u < 0.5; }, 0.0f },
        { "skip 4", 4.0f, 1.0f, [] (int k, double) { return k % 5 != 4; }, 0.0f },
        { "skip 2", 2.0f, 1.0f, [] (int k, double) { return k % 3 != 2; }, 0.0f },
        // Half wet: a muted sample keeps half the input, and half of that processed half.
        { "skip 1, dry/wet 0.5", 1.0f, 0.5f, [] (int k, double) { return k % 2 == 1; }, 0.25f },
    };
    constexpr double cycle = 480.0;
    constexpr double edge = 2.0 / cycle;   // samples next to a boundary may fall either way

    for (const auto& c : cases)
    {
        auto stage = plainStage ({ c.skip, 0.0f, 0.0f, 0.0f, c.dryWet });
        for (int b = 0; b < 20; ++b)
        {
            std::vector<float> left (block, 0.5f), right (block, 0.5f);
            stage.processStereo (left.data(), right.data(), block);
            for (int i = 0; i < block; ++i)
            {
                const double t = (double) (b * block + i + 1) / cycle;   // the phase moves before the sample
                const int k = (int) t;
                const double u = t - k;
                if (u < edge || u > 1.0 - edge || std::abs (u - 0.5) < edge)
                    continue;
                const bool muted = c.muted (k, u);
                ASSERT_EQ (left[(size_t) i], muted ? c.mutedLevel : 0.5f) << c.name << " sample " << b * block + i;
                ASSERT_EQ (right[(size_t) i], left[(size_t) i]) << c.name;
                ASSERT_EQ (stage.widthSignal[(size_t) i], muted ? 1.0f : 0.0f) << c.name << " sample " << b * block + i;
            }
        }
    }
}

TEST (PreFilter, AboveTheSampleRateASmallSkipStillCutsLittle)
{
    // A pitch modulated past the sample rate steps more than a cycle per sample. The cycle's
    // phase once climbed without end, and then every other sample counted as the skipped end of a
    // cycle, whatever the amount. A skip of 0.05 cuts at most a twentieth of the cycles' length.
    for (float timesTheRate : { 1.3f, 2.7f })
    {
        auto stage = plainStage ({ 0.05f, 0.0f, 0.0f, 0.0f, 1.0f }, timesTheRate * (float) rate);
        int muted = 0, total = 0;
        for (int b = 0; b < 20; ++b)
        {
            std::vector<float> left (block, 0.5f), right (block, 0.5f);
            stage.processStereo (left.data(), right.data(), block);
            for (float v : left)
            {
                muted += v == 0.0f ? 1 : 0;
                ++total;
            }
        }
        EXPECT_LE (muted, total / 20) << timesTheRate;
    }
}

TEST (PreFilter, WidthSignalStaysInItsBufferAndClearsWhenTheSkipStops)
{
    // The display voice runs the stage over frames of up to 2048 samples.
    // Writing past the signal's end would land on the stage's own fields that follow it.
    auto stage = plainStage ({ 1.0f, 0.0f, 0.0f, 0.0f, 1.0f }, 2000.0f);
    std::vector<float> frame (2048, 0.5f);
    stage.process (frame.data(), (int) frame.size());
    EXPECT_EQ (stage.blockOffset, 0);
    EXPECT_EQ (stage.getSampleRate(), rate);
    EXPECT_EQ (stage.getFrequency(), 2000.0f);
    EXPECT_GT (std::count (stage.widthSignal.begin(), stage.widthSignal.end(), 1.0f), 0);

    // Once the skip is off no sample is muted, and no stale mark is left for the voice.
    stage.setPlainValues ({ 0.0f, 0.0f, 0.0f, 0.0f, 1.0f });
    std::vector<float> left (block, 0.5f), right (block, 0.5f);
    stage.processStereo (left.data(), right.data(), block);
    EXPECT_EQ (std::count (stage.widthSignal.begin(), stage.widthSignal.end(), 0.0f), PreFilter::widthSignalSize);
}

TEST (PreFilter, OutputNeverLeavesTheUnitRange)
{
    const PreFilter::Values settings[] = {
        { 0.0f, 0.0f, -1.0f, 1.0f, 1.0f },
        { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f },
        { 0.5f, 0.3f, -0.6f, 0.8f, 0.7f },
        { -3.0f, 1.0f, 0.2f, 1.0f, 1.0f },
        { 0.0f, 0.0f, -0.01f, 1.0f, 0.3f },
    };
    for (const auto& s : settings)
    {
        auto stage = plainStage (s, 261.63f);
        auto left = noise (8 * block, 13, 3.0f), right = noise (8 * block, 14, 3.0f);
        runStereo (stage, left, right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_LE (std::abs (left[i]), 1.0f) << s.cutoff << " " << i;
            ASSERT_LE (std::abs (right[i]), 1.0f) << s.cutoff << " " << i;
        }
    }
}

TEST (PreFilter, CutoffExtremesSitAtTheirCorners)
{
    EXPECT_EQ (PreFilter::highPassHz (1.0f), 20000.0f);
    EXPECT_EQ (PreFilter::lowPassHz (-1.0f), 200.0f);
    EXPECT_NEAR (PreFilter::lowPassHz (0.0f), 20000.0f, 0.01f);
    EXPECT_NEAR (PreFilter::highPassHz (0.0f), 5.0f, 1e-5f);
    EXPECT_EQ (PreFilter::lowPassResonanceFactor (-1.0f), 1.5f);
    EXPECT_NEAR (PreFilter::lowPassResonanceFactor (-0.01f), 0.78f, 1e-6f);

    // At its corner a two-pole filter's gain is its Q: 0.5 for the plain high-pass; the
    // low-pass at -1 with resonance 0.2 has 1.5 x the resonance value 6, Q 9 x 0.245 + 0.5.
    auto highPass = plainStage ({ 0.0f, 0.0f, 1.0f, 0.0f, 1.0f });
    EXPECT_NEAR (sineGain (highPass, 20000.0, 0.5f), 0.5, 0.005);
    auto lowPass = plainStage ({ 0.0f, 0.0f, -1.0f, 0.2f, 1.0f });
    EXPECT_NEAR (sineGain (lowPass, 200.0, 0.1f), 9.0 * 0.245 + 0.5, 0.02);
    EXPECT_NEAR (sineGain (lowPass, 400.0, 0.1f), 0.34, 0.03);

    // Near the centre the filter fades in: at -0.01 one fifth of a 20 kHz-ish low-pass.
    auto faint = plainStage ({ 0.0f, 0.0f, -0.01f, 0.0f, 1.0f });
    const auto input = noise (block, 15);
    auto left = input, right = input;
    runStereo (faint, left, right);
    Filter reference;
    reference.setSampleRate (rate);
    reference.setQAndSlope (0.5, 12.0f);
    Filter::Params p;
    p.cutoff = PreFilter::lowPassHz (-0.01f);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (left[i], 0.2f * reference.process (input[i], p) + 0.8f * input[i], 1e-6f) << i;
}

TEST (PreFilter, CurvatureBoundsTheSecondDifference)
{
    EXPECT_NEAR (PreFilter::curvatureLimit (261.63f, 0.0f, 0.0f), 0.0758f, 1e-6f);
    EXPECT_EQ (PreFilter::curvatureLimit (261.63f, 1.0f, 0.0f), 0.0001f);
    EXPECT_NEAR (PreFilter::curvatureLimit (4.0f * 261.63f, 0.5f, 0.0f), 0.5f * 0.0758f * 8.0f, 1e-5f);
    EXPECT_NEAR (PreFilter::curvatureLimit (261.63f, 0.0f, 6.0f), 3.0f * 0.0758f, 1e-6f);   // a far-travelling cycle

    // A square's corners are bent no faster than the limit, sample by sample, wherever the
    // output clamp leaves the limiter's path alone.
    constexpr float curvature = 0.6f;
    auto stage = plainStage ({ 0.0f, curvature, 0.0f, 0.0f, 1.0f }, 261.63f);
    std::vector<float> left (4 * block), right;
    for (size_t n = 0; n < left.size(); ++n)
        left[n] = (n / 92) % 2 == 0 ? 0.8f : -0.8f;
    const auto input = left;
    right = left;
    runStereo (stage, left, right);
    const float limit = PreFilter::curvatureLimit (261.63f, curvature, 0.0f);
    int bounded = 0;
    for (size_t n = 2; n < left.size(); ++n)
    {
        if (std::max ({ std::abs (left[n]), std::abs (left[n - 1]), std::abs (left[n - 2]) }) >= 1.0f)
            continue;
        ASSERT_LE (std::abs (left[n] - 2.0f * left[n - 1] + left[n - 2]), limit * 1.001f) << n;
        ++bounded;
    }
    EXPECT_GT (bounded, (int) left.size() / 2);
    EXPECT_NE (left, input);

    // The mono path takes a quarter of the limiter's correction at curvature 0.25.
    auto stereo = plainStage ({ 0.0f, 0.25f, 0.0f, 0.0f, 1.0f }, 261.63f);
    auto mono = plainStage ({ 0.0f, 0.25f, 0.0f, 0.0f, 1.0f }, 261.63f);
    auto full = input, unused = input, quarter = input;
    runStereo (stereo, full, unused);
    for (size_t start = 0; start < quarter.size(); start += block)
        mono.process (quarter.data() + start, block);
    for (size_t n = 0; n < input.size(); ++n)
        if (std::abs (full[n]) < 1.0f)
            ASSERT_NEAR (quarter[n], input[n] + 0.25f * (full[n] - input[n]), 1e-6f) << n;
    EXPECT_NE (quarter, input);
}

TEST (PreFilter, OneBufferGivenForBothSidesIsProcessedAsOneChannel)
{
    // The voice hands each group signal over as left and right at once.
    const PreFilter::Values values { 0.5f, 0.4f, -0.3f, 0.6f, 0.8f };
    auto shared = plainStage (values, 300.0f);
    auto separate = plainStage (values, 300.0f);
    auto one = noise (4 * block, 16);
    auto left = one, right = one;
    for (size_t start = 0; start < one.size(); start += block)
        shared.processStereo (one.data() + start, one.data() + start, block);
    runStereo (separate, left, right);
    EXPECT_EQ (one, left);
    EXPECT_EQ (right, left);
}

TEST (PreFilter, PerSampleModulationReadsTheHostBlockPosition)
{
    // Source 2 leaves the first half of a 1024-sample host block wet and the second dry.
    EngineFixture f (rate);
    PreFilter stage;
    stage.prepare (rate, block);
    stage.bind (&f.paramCache(), &f.router(), nullptr);
    f.setRaw ("pfCutoff", -0.5f);
    auto& row = f.router().sourceBuffers[2];
    std::fill (row.begin(), row.begin() + block, 0.0f);
    std::fill (row.begin() + block, row.begin() + 2 * block, -1.0f);
    f.router().addMapping (2, ParamCache::slotForId ("pfDryWet"), 1.0f);

    const auto input = noise (block, 17);
    auto left = input, right = input;
    stage.blockOffset = block;
    stage.processStereo (left.data(), right.data(), block);
    EXPECT_EQ (left, input);

    stage.blockOffset = 0;
    stage.processStereo (left.data(), right.data(), block);
    EXPECT_NE (left, input);
}

//==============================================================================
namespace
{
// A voice whose magnets are grouped: magnet 0 in the first group, magnet 1 in the second.
struct GroupedVoice
{
    GroupedVoice()
    {
        f.setRaw ("filterDryWet", 0.0f);   // the voice filter leaves the pre-filter's output alone
        for (int m = 0; m < 2; ++m)
        {
            const auto n = juce::String (m);
            f.setRaw (("mag" + n + "_exists").toRawUTF8(), 1.0f);
            f.setRaw (("mag" + n + "_cluster").toRawUTF8(), (float) m);
            f.setRaw (("magLeftRight" + n).toRawUTF8(), m == 0 ? -0.5f : 0.5f);
            f.setRaw (("magUpDown" + n).toRawUTF8(), 0.0f);
        }
        // One block of the processor's loop takes the records and positions in.
        juce::AudioBuffer<float> buffer (2, VoiceFixture::block);
        juce::MidiBuffer none;
        f.processor->processBlock (buffer, none);
    }

    VoiceFixture f;
};
} // namespace

TEST (PreFilterInTheVoice, GroupSignalsAreSkippedWithTheRest)
{
    // Every second cycle of a grouped voice is silent on both sides: the group signals run
    // through pre-filters of their own in step with the stage.
    GroupedVoice g;
    g.f.setRaw ("pfCycleSkip", 1.0f);
    g.f.noteOn (60);
    const auto out = g.f.render (24 * VoiceFixture::block);
    const auto voices = g.f.activeVoices();
    ASSERT_EQ (voices.size(), 1u);
    ASSERT_TRUE (g.f.voice (voices[0]).magnetEngine->hasGroups());

    const size_t from = 12 * VoiceFixture::block, count = 12 * VoiceFixture::block;
    for (const auto* side : { &out.left, &out.right })
    {
        const auto zeros = std::count ((*side).begin() + (long) from, (*side).begin() + (long) (from + count), 0.0f);
        EXPECT_NEAR ((double) zeros / (double) count, 0.5, 0.02);
        EXPECT_GT (VoiceFixture::peak (*side, from, count), 0.3f);
    }
}

TEST (PreFilterInTheVoice, StereoWidthMovesMutedCyclesAcrossTheImage)
{
    // Two unison copies, hard left and hard right, playing the same signal at half wet: the
    // skip halves every second cycle. With width 1 on the left copy only, its muted cycles
    // play half on the right: left 0.25, right 0.5 + 0.25 of the signal, where both sides
    // would otherwise be equal.
    for (float width : { 0.0f, 1.0f })
    {
        VoiceFixture f;
        f.setRaw ("filterDryWet", 0.0f);
        f.setRaw ("pfCycleSkip", 1.0f);
        f.setRaw ("pfDryWet", 0.5f);
        f.synth().unisonCount = 2;
        f.synth().unisonSpread = 1.0f;
        f.noteOn (60);
        f.render (VoiceFixture::block);
        const auto voices = f.activeVoices();
        ASSERT_EQ (voices.size(), 2u);
        for (int v : voices)
            if (f.voice (v).noteVoiceIndex == 0)
                f.voice (v).getPreFilter()->stereoWidth = width;

        const auto out = f.render (24 * VoiceFixture::block);
        int mutedSamples = 0, playedSamples = 0;
        for (size_t n = 12 * VoiceFixture::block; n < out.size(); ++n)
        {
            if (std::abs (out.left[n]) < 0.05f)
                continue;
            const float ratio = out.right[n] / out.left[n];
            if (std::abs (ratio - 1.0f) < 1e-4f)
                ++playedSamples;
            else if (std::abs (ratio - 3.0f) < 1e-3f)
                ++mutedSamples;
            else
                FAIL() << "width " << width << " ratio " << ratio << " at " << n;
        }
        EXPECT_GT (playedSamples, 1000) << width;
        if (width > 0.0f)
            EXPECT_NEAR ((double) mutedSamples / (double) (mutedSamples + playedSamples), 0.5, 0.05);
        else
            EXPECT_EQ (mutedSamples, 0);
    }
}

// The editor's width control writes every voice's stage 9 while the voices render and read
// it; the value crosses whole (the ThreadSanitizer job runs this).
TEST (PreFilterHandover, WidthWrittenWhileAudioRunsIsReadWhole)
{
    EngineFixture f (48000.0, 256);
    f.setRaw ("pfCycleSkip", 0.5f);
    f.setRaw ("pfDryWet", 0.5f);

    bool finite = true;
    testsupport::RoundThread audio ([&, buffer = juce::AudioBuffer<float> (2, 256), midi = juce::MidiBuffer(), b = 0]() mutable
    {
        midi.clear();
        if (b % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 0);
        f.processor->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (buffer.getSample (0, i)) || ! std::isfinite (buffer.getSample (1, i)))
                finite = false;
        ++b;
    });

    // Now and then the editor waits for a block, so that writes and blocks surely meet.
    constexpr int writes = 2000, writesPerBlock = 50;
    auto& p = *f.processor;
    for (int k = 0; k < writes; ++k)
    {
        if (k % writesPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());
        for (int v = 0; v < p.numVoices; ++v)
            p.voices[(size_t) v]->getPreFilter()->stereoWidth = (float) (k % 11) / 10.0f;
    }
    audio.stop();

    EXPECT_TRUE (finite);
}

} // namespace PreFilterTests
