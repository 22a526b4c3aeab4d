/*
 * Checks the envelope code at three levels: the bare Envelope state machine, EnvCompute running a
 * voice's envelopes, and EnvelopeNode turning the ENV1 curve into gain. Most tests build a rig
 * that wires the last two to a real processor's parameters and router, set raw values, start a
 * note and render blocks. In a block EnvCompute must run first, because the amplitude stage reads
 * the curve it has just written. Results are compared with straight-line formulas, or with a
 * second envelope stepped one sample at a time.
 */
#include <gtest/gtest.h>
#include "engine/EnvCompute.h"
#include "engine/EnvelopeNode.h"
#include "EngineFixture.h"

#include <cmath>
#include <vector>

namespace EnvelopeTests
{

namespace
{

// Fills the voice buffers before a run, so that a place still holding it afterwards was not
// written.
constexpr float untouched = -7.0f;

// One voice's envelope stages on the real parameter tree: EnvCompute feeding
// the amplitude stage through the voice's sixteen buffers.
class EnvRig
{
public:
    // Without the cache both stages get a null pointer in its place, while the router and the raw
    // ADR values stay wired. That separates the built-in defaults from values read out of
    // parameters.
    explicit EnvRig (double rate = 44100.0, bool withCache = true) : engine (rate, 512)
    {
        // Sized once, before the addresses are taken: the pointers below, and the amplitude
        // stage's curve pointer, stay valid only while no inner vector is resized.
        buffers.assign (EnvCompute::numVoiceBuffers, std::vector<float> (EnvCompute::voiceBufferSize, untouched));
        for (auto& b : buffers)
            pointers.push_back (b.data());

        env.prepare (rate, 512);
        env.setParamCache (withCache ? &engine.paramCache() : nullptr);
        env.router = &engine.router();
        env.setVoiceBuffers (pointers.data());
        env.env1Adr = engine.apvts().getRawParameterValue ("env1Adr");
        env.env2Adr = engine.apvts().getRawParameterValue ("env2Adr");

        amp.setParamCache (withCache ? &engine.paramCache() : nullptr);
        // The amplitude stage reads the very buffer that EnvCompute fills, so nothing is copied
        // between them, and running it first would apply the previous block's curve.
        amp.ampCurve = buffers[0].data();
        // Through this link the stage learns that ENV1 has ended; several tests below release only
        // env and still expect amp to fall silent. It points into the rig itself, so a rig must
        // not be copied or moved.
        amp.env1Link = &env.env1;
    }

    // Both halves have to be started: env restarts the curves, while amp becomes active again and
    // drops any fade left from the note before.
    void noteOn()
    {
        env.noteOn (1.0f);
        amp.noteOn (1.0f);
    }

    // Renders host blocks of 512 samples; returns the amplitude curve and
    // collects what the amplitude stage does to a signal of ones.
    std::vector<float> run (int numSamples)
    {
        std::vector<float> curve;
        while (numSamples > 0)
        {
            // The last block may be short: 8000 samples are fifteen blocks of 512 and one of 320.
            // A call always begins a new block, so after a noteOff between two calls, index 0 of
            // the second result is the first sample after that event.
            const int n = std::min (numSamples, 512);
            env.blockOffset = 0;
            env.process (nullptr, n);
            // Taken out now because the next block writes the curve from index 0 again.
            curve.insert (curve.end(), buffers[0].begin(), buffers[0].begin() + n);
            // With an input of ones, what comes out is the gain itself.
            std::vector<float> ones ((size_t) n, 1.0f);
            amp.process (ones.data(), n);
            gains.insert (gains.end(), ones.begin(), ones.end());
            numSamples -= n;
        }
        return curve;
    }

    // Declared first, so it is destroyed after env and amp, which hold pointers to its cache,
    // router and raw values.
    EngineFixture engine;
    EnvCompute env;
    EnvelopeNode amp;
    // By index, as the tests below read them: 0 and 1 are the ENV1 and ENV2 curves by sub-block
    // place, 2 and 3 their source values by host-block place, 4 to 9 the raw levels of ENV3 to
    // ENV8, and 10 to 15 those levels scaled by depth.
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    // Grows over successive run calls; a test that wants gains to line up with the next returned
    // curve clears it first.
    std::vector<float> gains;
};

// The default ENV1 (0.01, 0.1, 0.8, linear) at 44.1 kHz, written out segment by segment.
double defaultEnv1 (int i)
{
    // Attack takes 0.01 * 44100 = 441 samples and decay 4410. Both 441 and 442 give 1, so the peak
    // lasts two samples, and 442 + 2205 = 2647 is halfway down at 0.9.
    if (i <= 441)
        return i / 441.0;
    if (i <= 442 + 4410)
        return 1.0 - 0.2 * (i - 442) / 4410.0;
    return 0.8;
}

// Compares exactly, so it finds only levels an envelope lands on, such as 1, the sustain or 0.
// Returns -1 when the value does not occur.
int firstIndexOf (const std::vector<float>& v, float value, int from = 0)
{
    for (int i = from; i < (int) v.size(); ++i)
        if (v[(size_t) i] == value)
            return i;
    return -1;
}

} // namespace

TEST (Envelope, DefaultEnv1At44kHzRisesDecaysHoldsAndReleasesOnTime)
{
    EnvRig rig;
    ASSERT_NEAR (rig.engine.raw ("attack"), 0.01f, 1.0e-8f);
    ASSERT_EQ (rig.engine.raw ("sustain"), 0.8f);

    rig.noteOn();
    const auto held = rig.run (8000);
    const int peak = firstIndexOf (held, 1.0f);
    // Searching from the peak keeps the rising attack, which also passes the sustain level, out of
    // the result.
    const int sustain = firstIndexOf (held, 0.8f, peak);
    EXPECT_NEAR (peak, 441, 1);
    EXPECT_NEAR (sustain, 4851, 1);

    rig.env.noteOff();
    rig.amp.noteOff();
    // The release lasts 0.3 * 44100 = 13230 samples, so 14000 also cover the silence after it.
    const auto released = rig.run (14000);
    EXPECT_NEAR (firstIndexOf (released, 0.0f), 13230, 1);
    EXPECT_TRUE (rig.env.env1.isIdle());

    // Independent reference: the straight segments of a linear ADSR.
    for (int i = 0; i < 8000; ++i)
    {
        ASSERT_NEAR (held[(size_t) i], defaultEnv1 (i), 1.0e-5) << i;
    }
    for (int k = 0; k < 14000; ++k)
        ASSERT_NEAR (released[(size_t) k], k < 13230 ? 0.8 * (1.0 - k / 13230.0) : 0.0, 1.0e-5) << k;

    // The router's value for ENV1 must end at 0 as well, or whatever it modulates would stay
    // offset after the note.
    EXPECT_EQ (rig.engine.router().getSourcePosition (0), 0.0f);
}

TEST (Envelope, CurveParametersBendEachStage)
{
    // Attack sample 147 is a third of the way up; decay and release samples are halfway.
    const struct { const char* id; float curve; int index; bool afterRelease; double expected; } cases[] = {
        { "attackCurve", 1.0f, 147, false, 1.0 / 3.0 },
        { "attackCurve", 2.0f, 147, false, 1.0 / 9.0 },
        { "attackCurve", 0.5f, 147, false, std::sqrt (1.0 / 3.0) },
        { "decayCurve", 2.0f, 442 + 2205, false, 1.0 - 0.25 * 0.2 },
        { "decayCurve", 0.5f, 442 + 2205, false, 1.0 - std::sqrt (0.5) * 0.2 },
        { "releaseCurve", 2.0f, 6615, true, 0.8 * (1.0 - 0.25) },
        { "releaseCurve", 0.5f, 6615, true, 0.8 * (1.0 - std::sqrt (0.5)) },
        { "releaseCurve", 4.0f, 6615, true, 0.8 * (1.0 - 0.0625) },
    };
    for (const auto& c : cases)
    {
        EnvRig rig;
        rig.engine.setRaw (c.id, c.curve);
        rig.noteOn();
        // 5000 samples go past the end of the decay at 4852, so the release cases start from the
        // full sustain of 0.8.
        auto curve = rig.run (5000);
        if (c.afterRelease)
        {
            rig.env.noteOff();
            // Replaces the held curve, so the index in a release case counts from the note-off.
            // For example, sample 6615 of 13230 with power 2 gives 0.8 * (1 - 0.25) = 0.6.
            curve = rig.run (7000);
        }
        EXPECT_NEAR (curve[(size_t) c.index], c.expected, 2.0e-5) << c.id << " " << c.curve;
    }
}

TEST (Envelope, AttackFloorAndSpeedScalesSetTheTimes)
{
    // A scale of 0.5 leaves the times alone, which is why the first case shows the floor by
    // itself: 0.001 s would be 48 samples at 48 kHz, and 0.002 s is 96.
    const struct { double rate; float attack; const char* scaleId; float scale; int peak; } cases[] = {
        { 48000.0, 0.001f, "envSpeedScale", 0.5f, 96 },    // the 2 ms floor, not 48
        { 44100.0, 0.01f, "envSpeedScale", 1.0f, 221 },    // halved: 220.5 samples
        { 44100.0, 0.01f, "envSpeedScale", 0.0f, 4410 },   // ten times longer
        { 44100.0, 0.01f, "allSpeed", 1.0f, 221 },
        { 44100.0, 0.01f, "allSpeedDepth", 0.0f, 4410 },
    };
    for (const auto& c : cases)
    {
        EnvRig rig (c.rate);
        rig.engine.setRaw ("attack", c.attack);
        rig.engine.setRaw (c.scaleId, c.scale);
        rig.noteOn();
        const auto curve = rig.run (c.peak + 600);
        EXPECT_NEAR (firstIndexOf (curve, 1.0f), c.peak, 1) << c.scaleId << " " << c.scale;
    }
}

// In ADR mode the sustain level is touched for one sample, 4852, and the release runs from 4853.
// Halfway through, at 4853 + 6615 = 11468, the level is 0.4.
TEST (Envelope, AdrReleasesFromSustainWithoutNoteOff)
{
    EnvRig rig;
    rig.engine.setRaw ("env1Adr", 1.0f);
    rig.noteOn();
    const auto curve = rig.run (20000);
    EXPECT_EQ (curve[4852], 0.8f);
    EXPECT_NEAR (curve[4853 + 6615], 0.4f, 1.0e-5f);
    // The search starts at 1 because sample 0 of the attack is itself 0.
    EXPECT_NEAR (firstIndexOf (curve, 0.0f, 1), 4853 + 13230, 1);
    EXPECT_TRUE (rig.env.env1.isIdle());
}

TEST (Envelope, StateMachineRestartsFromTheCurrentLevelAndFollowsSustain)
{
    EnvRig rig;
    rig.noteOn();
    rig.run (6000);
    rig.engine.setRaw ("sustain", 0.5f);
    // A held envelope takes a changed sustain on the next sample, without a ramp.
    EXPECT_EQ (rig.run (1)[0], 0.5f);

    rig.env.noteOff();
    const auto release = rig.run (6615);
    const float level = release.back();
    // The last of 6615 samples has index 6614, so the level is just above half of 0.5, about
    // 0.25004.
    EXPECT_NEAR (level, 0.5f * (1.0f - 6614.0f / 13230.0f), 1.0e-5f);

    rig.env.noteOn (1.0f);
    const auto attack = rig.run (200);
    // A restart repeats the level it interrupts rather than dropping to 0, which would click. The
    // attack then covers only the rest: a third of the way up it is about 0.25 + 0.75 / 3 = 0.5.
    EXPECT_EQ (attack[0], level);
    EXPECT_NEAR (attack[147], level + (1.0f - level) / 3.0f, 1.0e-5f);

    // noteOff on an idle envelope does nothing; reset returns to idle at 0.
    Envelope e;
    e.noteOff();
    EXPECT_EQ (e.getState(), Envelope::idle);
    EXPECT_EQ (e.advance ({}), 0.0f);
    e.noteOn();
    for (int i = 0; i < 10; ++i)
        e.advance ({});
    e.reset();
    EXPECT_EQ (e.getState(), Envelope::idle);
    EXPECT_EQ (e.getLevel(), 0.0f);
}

TEST (Envelope, NonFinitePowersFallBackToLinear)
{
    // Only the third case is non-finite: 0 to the power -1 is infinite, so t itself, 0, comes
    // back. The others pin the ordinary powers.
    const struct { float t, curve, expected; } cases[] = {
        { 0.5f, 1.0f, 0.5f }, { 0.5f, 2.0f, 0.25f }, { 0.0f, -1.0f, 0.0f }, { 0.25f, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Envelope::shaped (c.t, c.curve), c.expected) << c.t << " " << c.curve;
}

TEST (Envelope, CurvesModulatedBelowTheKnobMinimumPlayAsTheMinimum)
{
    // Modulation takes a curve anywhere. Below the knob's 0.1 (a negative power once reached
    // -959 in a decay at 48 kHz) each stage plays as at 0.1, sample by sample and a run at a time.
    constexpr float knobMinimum = 0.1f;
    constexpr int length = 30000, noteOffAt = 12000, block = 64;
    // Member pointers let one loop bend a single curve at a time while the other two stay linear.
    float Envelope::Params::* const stages[] = { &Envelope::Params::attackCurve, &Envelope::Params::decayCurve,
                                                 &Envelope::Params::releaseCurve };
    for (auto stage : stages)
        for (float curve : { 0.05f, 0.0f, -0.5f, -1.0f, -4.0f })
        {
            Envelope::Params low { 0.05f, 0.1f, 0.4f, 0.2f, 1.0f, 1.0f, 1.0f, false };
            // Copied before either curve is set, so the two parameter sets differ in that one
            // power and nothing else.
            Envelope::Params floor = low;
            low.*stage = curve;
            floor.*stage = knobMinimum;

            Envelope reference, bySample, byRun;
            for (auto* e : { &reference, &bySample, &byRun })
            {
                e->prepare (48000.0);
                e->noteOn();
            }
            std::vector<float> run ((size_t) block);
            for (int start = 0; start < length; start += block)
            {
                if (start == noteOffAt)
                    for (auto* e : { &reference, &bySample, &byRun })
                        e->noteOff();
                // Renders the whole block ahead; the other two envelopes then catch up sample by
                // sample in the loop below.
                byRun.render (low, run.data(), block);
                for (int i = 0; i < block; ++i)
                {
                    const float expected = reference.advance (floor);
                    // Checked on the reference too, since equality alone would also pass if all
                    // three left the range together.
                    ASSERT_TRUE (expected >= 0.0f && expected <= 1.0f) << "sample " << start + i;
                    ASSERT_EQ (bySample.advance (low), expected) << "curve " << curve << " sample " << start + i;
                    ASSERT_EQ (run[(size_t) i], expected) << "curve " << curve << " sample " << start + i;
                }
            }
        }
}

TEST (Envelope, RenderGivesTheSameLevelsAsAdvanceSampleBySample)
{
    // Linear and bent curves, stages shorter than a block, ADR, and odd block sizes
    // that put stage ends and note-offs anywhere in a block; then stages that stay level:
    // a decay to a sustain of 1 and an attack that starts at full level.
    const struct { Envelope::Params params; int block, noteOffAt, noteOnAgainAt = -1; } cases[] = {
        { { 0.01f, 0.1f, 0.8f, 0.3f, 1.0f, 1.0f, 1.0f, false }, 256, 20000 },
        { { 0.003f, 0.05f, 0.4f, 0.02f, 2.5f, 0.3f, 3.0f, false }, 37, 9000 },
        { { 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, false }, 1, 300 },
        { { 0.02f, 0.01f, 0.6f, 0.05f, 0.7f, 1.0f, 1.5f, true }, 100, 30000 },
        { { 0.005f, 0.0201f, 0.0f, 0.1f, 1.0f, 2.0f, 1.0f, false }, 2048, 3000 },
        { { 0.01f, 0.3f, 1.0f, 0.3f, 1.0f, 1.0f, 1.0f, false }, 64, 30000 },
        { { 0.01f, 0.3f, 1.0f, 0.2f, 1.0f, 2.5f, 1.0f, true }, 50, 40000 },
        { { 0.01f, 0.02f, 1.0f, 0.2f, 3.0f, 1.0f, 1.0f, false }, 96, 30000, 2000 },
    };
    for (const auto& c : cases)
    {
        Envelope bySample, byRun;
        for (auto* e : { &bySample, &byRun })
        {
            e->prepare (48000.0);
            e->noteOn();
        }
        std::vector<float> levels ((size_t) c.block);
        for (int start = 0; start < 40000; start += c.block)
        {
            // Events take effect at the start of the block that contains them: 20000 in blocks of
            // 256 becomes 19968, the same place for both envelopes.
            if (start <= c.noteOffAt && c.noteOffAt < start + c.block)
            {
                bySample.noteOff();
                byRun.noteOff();
            }
            if (start <= c.noteOnAgainAt && c.noteOnAgainAt < start + c.block)
            {
                bySample.noteOn();
                byRun.noteOn();
            }
            byRun.render (c.params, levels.data(), c.block);
            for (int i = 0; i < c.block; ++i)
                ASSERT_EQ (bySample.advance (c.params), levels[(size_t) i]) << "block " << c.block << " sample " << start + i;
            // Equal levels can hide different stages, for instance a flat decay and a sustain both
            // at 1, which would only part later.
            ASSERT_EQ (bySample.getState(), byRun.getState());
        }
    }
}

TEST (EnvCompute, SubBlocksWriteTheCurveBySubBlockPlaceAndSourcesByHostPlace)
{
    EnvRig rig;
    rig.noteOn();
    // Held by reference, so it shows what the two process calls below write.
    auto& row0 = rig.engine.router().sourceBuffers[0];

    rig.env.blockOffset = 0;
    rig.env.process (nullptr, 512);
    // The second half of a 1024-sample host block. It overwrites the curve in buffer 0 from index
    // 0, but goes to 512 and up in the source buffers.
    rig.env.blockOffset = 512;
    rig.env.process (nullptr, 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (rig.buffers[0][(size_t) i], defaultEnv1 (512 + i), 1.0e-5) << i;
    for (int j = 0; j < 1024; ++j)
    {
        ASSERT_NEAR (rig.buffers[2][(size_t) j], defaultEnv1 (j), 1.0e-5) << j;
        ASSERT_EQ (row0[(size_t) j], rig.buffers[2][(size_t) j]) << j;
    }
    // The final level is spread over the rest of the buffer and the row, so a reader past the
    // rendered samples finds the current value and not an old one.
    const float last = rig.buffers[2][1023];
    for (int j = 1024; j < 2048; ++j)
    {
        ASSERT_EQ (rig.buffers[2][(size_t) j], last) << j;
        ASSERT_EQ (row0[(size_t) j], last) << j;
    }
    EXPECT_EQ (rig.engine.router().getSourcePosition (0), last);

    // ENV2 (attack 0.01, decay 0.3, sustain 1) feeds the filter curve by sub-block place and source 1 by host place.
    EXPECT_EQ (rig.buffers[1][511], rig.buffers[3][1023]);
    EXPECT_EQ (rig.engine.router().sourceBuffers[1][700], rig.buffers[3][700]);
    EXPECT_EQ (rig.buffers[3][300], rig.buffers[2][300]);
}

TEST (EnvCompute, ExtraEnvelopesPublishRawLevelsAndScaledSources)
{
    EnvRig rig;
    rig.engine.setRaw ("envDepthScale", 1.0f);   // depth scale 2
    // Depths run from 1/8 for ENV3 to 6/8 for ENV8, so envelopes mixed up with one another would
    // show. The temporary string lives until the call returns.
    for (int n = 3; n <= 8; ++n)
        rig.engine.setRaw (("envDepth" + juce::String (n)).toRawUTF8(), (float) (n - 2) / 8.0f);
    rig.engine.setRaw ("attack5", 0.02f);
    rig.noteOn();
    rig.env.process (nullptr, 300);

    for (int n = 3; n <= 8; ++n)
    {
        const auto& raw = rig.buffers[(size_t) (4 + n - 3)];
        const auto& source = rig.buffers[(size_t) (10 + n - 3)];
        const auto& row = rig.engine.router().sourceBuffers[(size_t) (14 + n - 3)];
        const double attackSamples = n == 5 ? 882.0 : 441.0;
        // ENV8 gets 2 * 6/8 = 1.5, so its source passes 1 near the end of the 300 samples (299/441
        // * 1.5 is about 1.017) and must not be clamped.
        const float depth = 2.0f * (float) (n - 2) / 8.0f;
        for (int j = 0; j < 300; ++j)
        {
            ASSERT_NEAR (raw[(size_t) j], j / attackSamples, 1.0e-5) << n << " @ " << j;
            ASSERT_FLOAT_EQ (source[(size_t) j], depth * raw[(size_t) j]) << n << " @ " << j;
            ASSERT_EQ (row[(size_t) j], source[(size_t) j]) << n << " @ " << j;
        }
        EXPECT_EQ (raw[2047], raw[299]) << n;
        EXPECT_EQ (row[2047], source[299]) << n;
        EXPECT_EQ (rig.engine.router().getSourcePosition (14 + n - 3), source[299]) << n;
    }
    // ENV1 follows the same depth scale.
    EXPECT_FLOAT_EQ (rig.buffers[2][200], 2.0f * rig.buffers[0][200]);

    rig.env.forceAllOff();
    // The router rows of ENV1, ENV2 and then ENV3 to ENV8.
    for (int source : { 0, 1, 14, 15, 16, 17, 18, 19 })
    {
        EXPECT_EQ (rig.engine.router().getSourcePosition (source), 0.0f) << source;
        for (float v : rig.engine.router().sourceBuffers[(size_t) source])
            ASSERT_EQ (v, 0.0f) << source;
    }
    for (const auto& b : rig.buffers)
        for (float v : b)
            ASSERT_EQ (v, 0.0f);
    for (int i = 0; i < EnvCompute::numEnvelopes; ++i)
        EXPECT_TRUE (rig.env.getEnvelope (i).isIdle()) << i;
}

TEST (EnvCompute, WithoutCacheEnv1And2RunOnDefaultsAndTheOthersStayUntouched)
{
    EnvRig rig (44100.0, false);
    rig.engine.setRaw ("attack", 1.0f);         // ignored without a cache
    rig.noteOn();
    const auto curve = rig.run (600);
    EXPECT_EQ (firstIndexOf (curve, 1.0f), 441);
    EXPECT_EQ (rig.buffers[3][100], rig.buffers[2][100]);   // ENV2 on the same defaults
    for (int b = 4; b < 16; ++b)
        EXPECT_EQ (rig.buffers[(size_t) b][0], untouched) << b;
}

TEST (EnvCompute, StartLevelHoldsAStolenVoiceUntilTheAttackPassesIt)
{
    EnvRig rig;
    rig.env.startLevel = 0.6f;
    rig.noteOn();
    const auto curve = rig.run (1500);
    // Models the held level apart from the code under test: the output is the larger of hold and
    // attack, and hold shrinks by 0.5 % a sample. From 0.6 the attack takes over at about sample
    // 135, where both are near 0.305.
    double hold = 0.6;
    for (int i = 0; i < 1500; ++i)
    {
        const double expected = hold > 0.001 ? std::max (hold, defaultEnv1 (i)) : defaultEnv1 (i);
        ASSERT_NEAR (curve[(size_t) i], expected, 1.0e-4) << i;
        // Below 0.001 the hold is dropped to exactly 0, here after about 1277 samples, well within
        // the 1500 rendered.
        if (hold > 0.001)
            hold = hold * 0.995 < 0.001 ? 0.0 : hold * 0.995;
    }
    EXPECT_EQ (rig.env.startLevel, 0.0f);
}

TEST (EnvelopeNode, NegativeDepthPlaysTheInvertedCurveAndFadesOutWhenEnv1Ends)
{
    EnvRig rig;
    rig.engine.setRaw ("envDepth", -1.0f);
    rig.noteOn();
    const auto curve = rig.run (6000);
    EXPECT_EQ (rig.gains[0], 1.0f);
    EXPECT_EQ (rig.gains[441], 0.0f);
    EXPECT_NEAR (rig.gains[5999], 0.2f, 1.0e-6f);
    // At depth -1 the gain is one minus the curve: full at the start, silent at the peak and 0.2
    // through the sustain.
    for (size_t i = 0; i < curve.size(); ++i)
        ASSERT_FLOAT_EQ (rig.gains[i], 1.0f - curve[i]) << i;

    // Depth -0.5: gain 0.5 once ENV1 has ended, then silent after 110 samples.
    rig.engine.setRaw ("envDepth", -0.5f);
    rig.env.noteOff();
    // Makes gains[i] belong to release[i], so the end found in one can index the other.
    rig.gains.clear();
    const auto release = rig.run (13600);
    const int end = firstIndexOf (release, 0.0f);
    ASSERT_NEAR (end, 13230, 1);
    EXPECT_NEAR (rig.gains[(size_t) end - 1], 0.5f, 1.0e-4f);
    // The sample on which ENV1 reaches 0 already takes the first fade step of 1/220; from 0.5 that
    // makes 110 steps, the last at end + 109.
    EXPECT_NEAR (rig.gains[(size_t) end], 0.5f - 1.0f / 220.0f, 1.0e-6f);
    EXPECT_GT (rig.gains[(size_t) end + 108], 0.0f);
    EXPECT_EQ (rig.gains[(size_t) end + 109], 0.0f);   // the 110th fade sample
    EXPECT_FALSE (rig.amp.isActive());
    for (size_t i = (size_t) end + 109; i < rig.gains.size(); ++i)
        ASSERT_EQ (rig.gains[i], 0.0f) << i;

    rig.noteOn();
    EXPECT_TRUE (rig.amp.isActive());
    EXPECT_FALSE (rig.amp.fadeStarted);
}

TEST (EnvelopeNode, PositiveDepthEndsTheFadeAtOnce)
{
    EnvRig rig;
    rig.engine.setRaw ("release", 0.01f);
    rig.noteOn();
    rig.run (6000);
    rig.env.noteOff();
    rig.gains.clear();
    // ENV1 ends at about sample 441, inside the first block of 512, so the gain has to change
    // partway through a block.
    const auto release = rig.run (1024);
    const int end = firstIndexOf (release, 0.0f);
    ASSERT_NEAR (end, 441, 1);
    // The release tail inside the sub-block where ENV1 ends is still played.
    for (int i = 0; i < end; ++i)
        ASSERT_FLOAT_EQ (rig.gains[(size_t) i], release[(size_t) i]) << i;
    for (size_t i = (size_t) end; i < rig.gains.size(); ++i)
        ASSERT_EQ (rig.gains[i], 0.0f) << i;
    EXPECT_FALSE (rig.amp.isActive());
}

TEST (EnvelopeNode, UnlinkedStageFadesFromItsGainAndStereoScalesEachChannelOnce)
{
    std::vector<float> curve (512, 1.0f);
    EnvelopeNode node;
    EXPECT_EQ (node.getName(), "Envelope");
    EXPECT_FALSE (node.isActive());
    node.ampCurve = curve.data();
    node.noteOn (1.0f);

    std::vector<float> left (300, 1.0f), right (300, 2.0f);
    // With no ENV1 linked, the fade begins on the first sample, without a noteOff. Its level must
    // step once per sample for the pair: stepping once per channel would halve its length and give
    // the sides different gains.
    node.processStereo (left.data(), right.data(), 300);
    for (int i = 0; i < 300; ++i)
    {
        const float expected = std::max (0.0f, 1.0f - (float) (i + 1) / 220.0f);
        ASSERT_NEAR (left[(size_t) i], expected, 1.0e-5f) << i;
        ASSERT_NEAR (right[(size_t) i], 2.0f * expected, 1.0e-5f) << i;
    }
    EXPECT_EQ (left[219], 0.0f);
    EXPECT_FALSE (node.isActive());

    // The same buffer given as both channels is scaled once, not twice.
    node.noteOn (1.0f);
    std::vector<float> both (10, 1.0f);
    node.processStereo (both.data(), both.data(), 10);
    // Scaling twice would give about 0.9909 here instead of 0.9955.
    EXPECT_NEAR (both[0], 1.0f - 1.0f / 220.0f, 1.0e-6f);

    // Called ten samples into a fade, so both the level and the flag have something to clear.
    node.reset();
    EXPECT_EQ (node.fadeLevel, 0.0f);
    EXPECT_FALSE (node.fadeStarted);
}

TEST (EnvCompute, EachBlockPublishesTheStagesAndLevelsTheMarkersShow)
{
    EnvRig rig;
    for (int i = 0; i < EnvCompute::numEnvelopes; ++i)
        EXPECT_EQ (rig.env.getEnvelope (i).getShownState(), Envelope::idle) << i;

    // Inside the attack of 441 samples: what the block ended on, not what it started with.
    rig.noteOn();
    rig.run (300);
    for (int i = 0; i < EnvCompute::numEnvelopes; ++i)
    {
        const auto& e = rig.env.getEnvelope (i);
        EXPECT_EQ (e.getShownState(), Envelope::attack) << i;
        EXPECT_EQ (e.getShownLevel(), e.getLevel()) << i;
        EXPECT_NEAR (e.getShownLevel(), 299.0f / 441.0f, 1e-5f) << i;   // the first sample is 0
    }

    // Until the next block the published values stay, though the envelope itself moves on.
    rig.env.env1.noteOff();
    EXPECT_EQ (rig.env.env1.getShownState(), Envelope::attack);
    rig.run (64);
    EXPECT_EQ (rig.env.env1.getShownState(), Envelope::release);
    EXPECT_EQ (rig.env.env1.getShownLevel(), rig.env.env1.getLevel());

    // Publishes idle and 0 by itself; the markers must not wait for another block, which a stopped
    // voice may not get.
    rig.env.forceAllOff();
    for (int i = 0; i < EnvCompute::numEnvelopes; ++i)
    {
        EXPECT_EQ (rig.env.getEnvelope (i).getShownState(), Envelope::idle) << i;
        EXPECT_EQ (rig.env.getEnvelope (i).getShownLevel(), 0.0f) << i;
    }
}

} // namespace EnvelopeTests
