/*
 * Measures the filter and the vowel tables from outside and compares them with closed-form values
 * or with a second run. Steady-state gain is taken by feeding a sine and correlating the output
 * with it, then set against a complex-valued model of the same response. The other filter tests
 * mostly run two filters over identical seeded noise and demand bit-equal output, which pins down
 * clamping, resetting, paired stepping and block stepping. Q and slope are set on the filter
 * itself, while cutoff, morph and drive travel with every processed sample, so the two groups are
 * prepared by separate helpers. The vowel tests check row selection, interpolation between rows
 * and the limits on the resulting formants.
 */
#include <gtest/gtest.h>

#include "engine/Filter.h"
#include "engine/FilterTwin.h"
#include "engine/VowelTables.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace FilterTests
{

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;
constexpr double butterworthQ = 0.70710678118654752;
constexpr float lowPass = 0.0f, bandPass = 0.5f, highPass = 1.0f;

// One bundle for both halves of a configuration: makeFilter reads only q and slope, paramsOf only
// cutoff, morph and drive. Tests therefore write 0 in fields the chosen helper ignores, as in {
// 3000, 0, 0, 0.6f } for paramsOf or a zero cutoff for makeFilter.
struct FilterSetup
{
    float cutoff;
    double q;
    float slope;
    float morph;
    float drive = 0.0f;
};

Filter makeFilter (const FilterSetup& s, double sampleRate = rate)
{
    Filter f;
    f.setSampleRate (sampleRate);
    f.setQAndSlope (s.q, s.slope);
    return f;
}

Filter::Params paramsOf (const FilterSetup& s)
{
    Filter::Params p;
    p.cutoff = s.cutoff;
    p.morph = s.morph;
    p.drive = s.drive;
    return p;
}

// For amplitude ratios, hence 20 and not 10: a gain of 0.5 gives -6.02 dB. A gain of zero gives
// minus infinity.
double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Steady-state gain of a unit sine: one second to settle, then a one-second DFT bin.
// Whole-hertz frequencies give whole cycles in the window, so the bin has no leakage.
double sineGain (const FilterSetup& s, double frequency, double sampleRate = rate)
{
    auto filter = makeFilter (s, sampleRate);
    const auto params = paramsOf (s);
    const auto window = (int) sampleRate;
    const double w = 2.0 * pi * frequency / sampleRate;

    // The outputs are thrown away here; the call matters only because it advances the filter past
    // its transient. The second loop carries on with n from window, so the sine has no phase jump
    // that would start a new transient.
    for (int n = 0; n < window; ++n)
        filter.process ((float) std::sin (w * n), params);

    std::complex<double> bin;
    for (int n = window; n < 2 * window; ++n)
    {
        const double y = filter.process ((float) std::sin (w * n), params);
        bin += y * std::polar (1.0, -w * n);
    }
    // A sine of amplitude A sums to a bin of magnitude A * window / 2, so this scaling returns A,
    // which is the gain because the input has amplitude 1.
    return 2.0 * std::abs (bin) / window;
}

// The trapezoidal SVF is the bilinear transform of the analogue prototype
// 1 / (s^2 + k s + 1), pre-warped at the cutoff: s = j tan (pi f / fs) / g.
std::complex<double> prototypeStage (double frequency, double g, double k, double morph)
{
    // At the cutoff the two tangents cancel when g = tan (pi * cutoff / rate), giving s = j. A
    // smaller g makes s larger, which moves the corner down. The frequency is warped with the
    // fixed 48 kHz rate, so the model only fits filters measured at that rate.
    const std::complex<double> s (0.0, std::tan (pi * frequency / rate) / g);
    const auto den = s * s + k * s + 1.0;
    const auto low = 1.0 / den, band = s / den, high = s * s / den;

    // The ends snap to a pure response within 0.001, so 0.0005 is exactly low-pass. In the upper
    // half u runs from 0 to 1: morph 0.8 gives u = 0.6, a mix of 0.4 band-pass and 0.6 high-pass.
    if (morph <= 0.001) return low;
    if (morph >= 0.999) return high;
    if (morph <= 0.5)   return low * (1.0 - 2.0 * morph) + band * (2.0 * morph);
    const double u = 2.0 * (morph - 0.5);
    return band * (1.0 - u) + high * u;
}

double prototypeGain (const FilterSetup& s, double frequency)
{
    const double t = std::tan (pi * s.cutoff / rate);
    // The slope is split into one weight per stage. 6 gives w1 = 0.5 and w2 = 0; 18 gives w1 = 1
    // and w2 = 0.5; 24 gives 1 and 1.
    const double w1 = std::min (s.slope / 12.0, 1.0), w2 = std::max (s.slope / 12.0 - 1.0, 0.0);
    const double k = 1.0 / s.q;
    const auto h1 = prototypeStage (frequency, t * w1, k, s.morph);
    // The second weight acts twice, as the mix between the first stage's output and the second
    // stage's, and as a factor on the second stage's g. At slope 18 the second stage runs at half
    // the g and supplies half the result. Below 0.001 it drops out altogether.
    const auto h = w2 > 0.001 ? h1 * ((1.0 - w2) + w2 * prototypeStage (frequency, t * w2, k, s.morph)) : h1;
    return std::abs (h) * std::pow (10.0, s.drive / 20.0);
}

// The filter is taken by reference and keeps its state afterwards, so a second call continues the
// signal. Tests that need a clean start build a new filter or call reset first.
std::vector<float> run (Filter& filter, const Filter::Params& params, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve (input.size());
    for (float x : input)
        out.push_back (filter.process (x, params));
    return out;
}

// A fixed seed makes each sequence repeatable, so two runs can be compared exactly. Paired tests
// pass different seeds, since equal channels would hide a mix-up between the two sides.
std::vector<float> noise (size_t length, unsigned seed = 7)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (gen);
    return v;
}
} // namespace

TEST (Filter, GainAtCutoffHasTheTextbookFigures)
{
    struct Case { const char* name; FilterSetup setup; double expectedDb; };

    // At the cutoff s = j, so the denominator shrinks to j * k and the low, band and high outputs
    // all have magnitude 1 / k = Q. Q 0.7071 therefore reads -3.01 dB and Q 0.5 reads -6.02 dB. A
    // second full stage doubles the decibels, and drive simply adds to them.
    const Case cases[] = {
        { "low-pass Butterworth",      { 1000, butterworthQ, 12, lowPass },   -3.0103 },
        { "high-pass Butterworth",     { 1000, butterworthQ, 12, highPass },  -3.0103 },
        { "band-pass Q 0.707",         { 1000, butterworthQ, 12, bandPass },  -3.0103 },
        { "low-pass Q 0.5",            { 1000, 0.5, 12, lowPass },            -6.0206 },
        { "band-pass at full reso",    { 1000, 37.25, 12, bandPass },         20.0 * std::log10 (37.25) },
        { "two Butterworth stages",    { 1000, butterworthQ, 24, lowPass },   -6.0206 },
        { "two high-pass stages",      { 1000, butterworthQ, 24, highPass },  -6.0206 },
        { "drive 20 dB",               { 1000, butterworthQ, 12, lowPass, 20.0f }, 20.0 - 3.0103 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (toDb (sineGain (c.setup, c.setup.cutoff)), c.expectedDb, 0.01) << c.name;
}

TEST (Filter, ResponseAcrossTheSpectrumFollowsTheBilinearPrototype)
{
    const FilterSetup setups[] = {
        { 1000, butterworthQ, 12, lowPass },
        { 1000, butterworthQ, 12, bandPass },
        { 1000, butterworthQ, 12, highPass },
        { 1000, 4.0, 12, 0.25f },          // half low-pass, half band-pass
        { 1000, 4.0, 12, 0.8f },
        { 2500, 2.0, 18, lowPass },        // second stage blended in at one half
        { 2500, 2.0, 24, highPass },
        { 2500, 0.5, 6, lowPass },         // single stage pulled down by 6 / 12
        { 300, 10.0, 24, bandPass },
        { 12000, butterworthQ, 24, lowPass },
    };
    const double frequencies[] = { 50, 200, 700, 1000, 1500, 3000, 6000, 11000, 17000 };

    for (const auto& s : setups)
        for (double f : frequencies)
            EXPECT_NEAR (toDb (sineGain (s, f)), toDb (prototypeGain (s, f)), 0.01)
                << "cutoff " << s.cutoff << " q " << s.q << " slope " << s.slope << " morph " << s.morph << " at " << f << " Hz";
}

TEST (Filter, StopbandFallsByTheSlope)
{
    // Far from the cutoff an octave costs 12 dB per stage; the bilinear warp adds a little.
    struct Case { const char* name; FilterSetup setup; double lowerHz; double expectedDbPerOctave; };

    const Case cases[] = {
        { "low-pass 12",  { 200, butterworthQ, 12, lowPass },  2000, 12.0 },
        { "low-pass 24",  { 200, butterworthQ, 24, lowPass },  2000, 24.0 },
        { "high-pass 12", { 8000, butterworthQ, 12, highPass }, 400, 12.0 },
        { "high-pass 24", { 8000, butterworthQ, 24, highPass }, 400, 24.0 },
    };

    // The absolute difference serves both directions, as a low-pass falls over the octave and a
    // high-pass rises. The 0.8 dB tolerance leaves room for the warp: from 2000 to 4000 Hz the
    // tangent grows by 2.035 instead of 2, which makes about 12.3 dB for one stage and 24.7 dB for
    // two.
    for (const auto& c : cases)
    {
        const double lower = toDb (sineGain (c.setup, c.lowerHz));
        const double upper = toDb (sineGain (c.setup, 2.0 * c.lowerHz));
        EXPECT_NEAR (std::abs (upper - lower), c.expectedDbPerOctave, 0.8) << c.name;
    }
}

TEST (Filter, CutoffIsHeldBetween20HzAndTheRateLimit)
{
    struct Case { double sampleRate; float cutoff; float equivalent; };
    // The upper limit is the smaller of 20 kHz and 0.45 times the rate. At 48 kHz the product
    // would be 21600, so 20000 applies. Negative and NaN cutoffs end at the lower limit.
    const Case cases[] = {
        { 44100.0, 30000.0f, 19845.0f },   // 0.45 x 44.1 kHz
        { 48000.0, 30000.0f, 20000.0f },
        { 48000.0, 5.0f, 20.0f },
        { 48000.0, -100.0f, 20.0f },
        { 48000.0, std::numeric_limits<float>::quiet_NaN(), 20.0f },
    };
    const auto input = noise (2000);

    for (const auto& c : cases)
    {
        auto a = makeFilter ({ c.cutoff, butterworthQ, 24, 0.3f }, c.sampleRate);
        auto b = makeFilter ({ c.equivalent, butterworthQ, 24, 0.3f }, c.sampleRate);
        // Exact equality is the right test here: once both cutoffs are held at the same value, the
        // coefficients and every later operation match bit for bit.
        EXPECT_EQ (run (a, paramsOf ({ c.cutoff, 0, 0, 0.3f }), input),
                   run (b, paramsOf ({ c.equivalent, 0, 0, 0.3f }), input))
            << c.sampleRate << " " << c.cutoff;
    }
}

TEST (Filter, CoefficientsAreRecomputedOnlyWhenSomethingChanged)
{
    auto f = makeFilter ({ 1000, butterworthQ, 12, lowPass });
    Filter::Params p;
    p.cutoff = 1000.0f;

    // A hundred samples at one cutoff cost a single computation, made on the first sample. The
    // setters in makeFilter add nothing to the count.
    for (int i = 0; i < 100; ++i)
        f.process (0.1f, p);
    EXPECT_EQ (f.getCoefficientUpdates(), 1);

    p.cutoff = 1200.0f;
    f.process (0.1f, p);
    EXPECT_EQ (f.getCoefficientUpdates(), 2);

    f.setQAndSlope (butterworthQ, 12.0f);   // unchanged: keeps the coefficients
    f.process (0.1f, p);
    EXPECT_EQ (f.getCoefficientUpdates(), 2);

    // A new Q takes effect at the next processed sample. The second call shows that the change is
    // consumed once and does not recompute on every sample after it.
    f.setQAndSlope (2.0, 12.0f);
    f.process (0.1f, p);
    f.process (0.1f, p);
    EXPECT_EQ (f.getCoefficientUpdates(), 3);

    // A held cutoff above the limit clamps to the same value every sample.
    p.cutoff = 40000.0f;
    f.process (0.1f, p);
    p.cutoff = 45000.0f;
    f.process (0.1f, p);
    EXPECT_EQ (f.getCoefficientUpdates(), 4);

    f.clearCoefficientUpdates();
    EXPECT_EQ (f.getCoefficientUpdates(), 0);
}

TEST (Filter, SampleRateChangeMovesTheCoefficientsWithIt)
{
    // The same cutoff at a new rate must be recomputed, or 1 kHz would land at 2 kHz.
    const FilterSetup s { 1000, butterworthQ, 12, lowPass };
    auto f = makeFilter (s);
    const auto p = paramsOf (s);
    // Runs the filter at the old rate first so that it already holds 48 kHz coefficients. Without
    // this the rate change would have nothing stale to replace.
    for (int i = 0; i < 100; ++i)
        f.process (0.0f, p);

    f.setSampleRate (96000.0);
    f.reset();
    const double w = 2.0 * pi * 1000.0 / 96000.0;
    std::complex<double> bin;
    // Repeats the measurement of sineGain by hand, because that helper builds its own filter and
    // this test needs the one whose rate was changed. The first 96000 samples settle and the next
    // 96000 are summed.
    for (int n = 0; n < 2 * 96000; ++n)
    {
        const double y = f.process ((float) std::sin (w * n), p);
        if (n >= 96000)
            bin += y * std::polar (1.0, -w * n);
    }
    EXPECT_NEAR (toDb (2.0 * std::abs (bin) / 96000.0), -3.0103, 0.01);
    EXPECT_EQ (f.getSampleRate(), 96000.0);

    f.setSampleRate (0.0);   // ignored
    EXPECT_EQ (f.getSampleRate(), 96000.0);
}

TEST (Filter, DriveScalesTheInputInDecibels)
{
    const auto input = noise (4000);
    struct Case { float driveDb; double gain; };
    const Case cases[] = { { 20.0f, 10.0 }, { 6.0f, 1.9952623 }, { -12.0f, 0.25118864 } };

    auto plain = makeFilter ({ 3000, 3.0, 24, 0.6f });
    // The filter is linear while its settings are held, so scaling the input must scale the output
    // equally. One undriven run can then serve as reference for every drive value.
    const auto reference = run (plain, paramsOf ({ 3000, 0, 0, 0.6f }), input);

    for (const auto& c : cases)
    {
        auto driven = makeFilter ({ 3000, 3.0, 24, 0.6f });
        const auto out = run (driven, paramsOf ({ 3000, 0, 0, 0.6f, c.driveDb }), input);
        // The tolerance has an absolute and a relative part, so samples near zero are not held to
        // an impossible precision while large ones at 20 dB may differ in proportion.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], c.gain * reference[i], 1e-5 * (1.0 + std::abs (c.gain * reference[i]))) << c.driveDb << " dB at " << i;
    }
}

TEST (Filter, SlopeBelowOneHundredthPassesTheInputUnchanged)
{
    const auto input = noise (1000);
    const float slopes[] = { 0.005f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() };

    for (float slope : slopes)
    {
        auto f = makeFilter ({ 500, 4.0, slope, lowPass });
        // The 12 dB drive is set on purpose: the output must equal the raw input, so the bypass
        // skips the drive gain as well as the filtering. A NaN slope takes the same path.
        EXPECT_EQ (run (f, paramsOf ({ 500, 0, 0, lowPass, 12.0f }), input), input) << slope;
    }
}

TEST (Filter, ResetGivesTheResponseOfAFreshFilter)
{
    const FilterSetup s { 700, 8.0, 20, 0.4f };
    const auto p = paramsOf (s);
    std::vector<float> impulse (3000, 0.0f);
    impulse[0] = 1.0f;

    auto fresh = makeFilter (s);
    const auto expected = run (fresh, p, impulse);

    auto used = makeFilter (s);
    // Leaves energy in the state of both stages, which slope 20 keeps in use. Anything that reset
    // failed to clear would show up in the impulse response below.
    run (used, p, noise (5000));
    used.reset();
    EXPECT_EQ (run (used, p, impulse), expected);
}

TEST (Filter, OutputStaysFiniteAndNormal)
{
    Filter::Params p;
    p.cutoff = 2000.0f;
    p.morph = 0.5f;

    // A ringing filter decaying through ten seconds of silence never turns subnormal.
    auto ringing = makeFilter ({ 2000, 37.25, 24, 0.5f });
    // A single impulse followed by silence gives the decay of the resonance alone. Exact zeros are
    // accepted at the end of it, because they are not classed as subnormal.
    ringing.process (1.0f, p);
    for (int i = 0; i < 10 * (int) rate; ++i)
    {
        const float y = ringing.process (0.0f, p);
        ASSERT_TRUE (std::isfinite (y)) << i;
        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << i;
    }

    // A non-finite input clears the state instead of latching it, then the filter works on.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (float x : bad)
    {
        auto f = makeFilter ({ 2000, butterworthQ, 12, lowPass });
        Filter::Params lp;
        lp.cutoff = 2000.0f;
        // The sample that carries the bad value comes out as 0. The comparison with a new filter
        // then proves that nothing of it remains in the state.
        EXPECT_EQ (f.process (x, lp), 0.0f);

        auto fresh = makeFilter ({ 2000, butterworthQ, 12, lowPass });
        const auto input = noise (500);
        EXPECT_EQ (run (f, lp, input), run (fresh, lp, input));
    }
}

TEST (Filter, QOutsideItsRangeIsHeldThere)
{
    // Owners derive Q from unclamped modulation; below 0.5 it is held at 0.5, above 1000 at 1000.
    struct Case { double q; double heldAt; };
    const Case cases[] = { { -3.0, 0.5 }, { 0.0, 0.5 }, { std::numeric_limits<double>::quiet_NaN(), 0.5 }, { 1e9, 1000.0 } };
    const auto input = noise (5000);

    for (const auto& c : cases)
    {
        auto a = makeFilter ({ 1500, c.q, 12, bandPass });
        auto b = makeFilter ({ 1500, c.heldAt, 12, bandPass });
        EXPECT_EQ (run (a, paramsOf ({ 1500, 0, 0, bandPass }), input),
                   run (b, paramsOf ({ 1500, 0, 0, bandPass }), input)) << c.q;
    }
}

TEST (Filter, APairSharesItsCoefficientsWithoutChangingABit)
{
    // Twins with the same settings take one computation per changed cutoff; a twin with its
    // own Q computes its own. Either way each side equals a filter run on its own.
    struct Case { double twinQ; float twinSlope; };
    // Identical twins, then a twin that differs in Q, then one that differs only in slope. Either
    // difference is enough to need separate coefficients.
    const Case cases[] = { { 3.0, 20.0f }, { 5.0, 20.0f }, { 3.0, 12.0f } };
    const auto inA = noise (3000, 21), inB = noise (3000, 22);

    for (const auto& c : cases)
    {
        auto a = makeFilter ({ 0, 3.0, 20.0f, 0.4f }), b = makeFilter ({ 0, c.twinQ, c.twinSlope, 0.4f });
        auto soloA = makeFilter ({ 0, 3.0, 20.0f, 0.4f }), soloB = makeFilter ({ 0, c.twinQ, c.twinSlope, 0.4f });
        Filter::Params p;
        p.morph = 0.4f;
        p.drive = 3.0f;
        for (size_t i = 0; i < inA.size(); ++i)
        {
            // The cutoff alternates between 350 samples of sweep and 350 held at 2500 Hz, so both
            // the recomputing and the reusing path run, with the switch between them. The sweep
            // peaks near 15.3 kHz, below the upper limit, so no clamping hides a change.
            p.cutoff = i % 700 < 350 ? 300.0f + 5.0f * (float) i : 2500.0f;   // swept, then held
            float x = inA[i], y = inB[i];
            // x and y are inputs and outputs at once, overwritten with the filtered samples. The
            // solo filters must therefore read from inA and inB again.
            a.processPair (b, x, y, p);
            ASSERT_EQ (x, soloA.process (inA[i], p)) << c.twinQ << " " << i;
            ASSERT_EQ (y, soloB.process (inB[i], p)) << c.twinQ << " " << i;
        }
        // Both twins have to record the cutoff their coefficients belong to, even when one side
        // did the computing, or a later solo step could judge its coefficients wrongly.
        EXPECT_EQ (a.getCoefficientCutoff(), b.getCoefficientCutoff());
    }
}

TEST (Filter, BlockRunOfTwoChannelsMatchesSampleBySample)
{
    // Every morph region, one and two stages, drive, a held and a swept cutoff, a NaN in one
    // channel only, and a missing twin: each side equals a filter stepped on its own.
    struct Case { float morph; float slope; float drive; bool swept; bool twin; };
    const Case cases[] = {
        { lowPass, 12.0f, 0.0f, false, true },  { highPass, 12.0f, 0.0f, false, true },
        { 0.0005f, 6.0f, 0.0f, true, true },    { 0.3f, 18.0f, 6.0f, true, true },
        { bandPass, 24.0f, 0.0f, false, true }, { 0.8f, 24.0f, -3.0f, true, true },
        { 0.9995f, 12.0f, 12.0f, true, false }, { 0.3f, 20.0f, 0.0f, false, false },
    };
    auto inA = noise (2000, 31), inB = noise (2000, 32);
    inB[700] = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : cases)
    {
        auto a = makeFilter ({ 0, 3.0, c.slope, c.morph }), b = makeFilter ({ 0, 3.0, c.slope, c.morph });
        // Copied before the block runs, so the solo filters start from the same state and the same
        // update count as the pair.
        auto soloA = a, soloB = b;
        Filter::Params p;
        p.morph = c.morph;
        p.drive = c.drive;
        // The integer division holds each swept value for three samples: 200 Hz for samples 0 to
        // 2, then 207 Hz. The block has to cope with repeats inside a sweep, not only with a
        // change on every sample.
        const auto cutoffAt = [&] (size_t i) { return c.swept ? 200.0f + 7.0f * (float) (i / 3) : 1500.0f; };

        std::vector<float> outA (inA.size()), outB (inB.size());
        const auto input = [&] (int i, float& x, float& y)
        {
            x = inA[(size_t) i];
            y = inB[(size_t) i];
        };
        const auto output = [&] (int i, float x, float y)
        {
            outA[(size_t) i] = x;
            outB[(size_t) i] = y;
        };
        // A swept cutoff comes sample by sample, a held one as one value.
        const auto runBlock = [&] (auto request)
        {
            return a.runPair (c.twin ? &b : nullptr, (int) inA.size(), c.drive, c.morph, request, input, output);
        };
        ASSERT_TRUE (c.swept ? runBlock ([&] (int i) { return cutoffAt ((size_t) i); }) : runBlock (cutoffAt (0)));

        for (size_t i = 0; i < inA.size(); ++i)
        {
            p.cutoff = cutoffAt (i);
            ASSERT_EQ (outA[i], soloA.process (inA[i], p)) << c.morph << " " << i;
            const float expectedB = soloB.process (inB[i], p);
            if (c.twin)
                ASSERT_EQ (outB[i], expectedB) << c.morph << " " << i;
        }
        EXPECT_EQ (a.getCoefficientCutoff(), soloA.getCoefficientCutoff());
        EXPECT_EQ (a.getCoefficientUpdates(), soloA.getCoefficientUpdates()) << c.morph;
        // The whole state, the unused second stage's too, which the NaN cleared with the first.
        EXPECT_TRUE (sameFilterState (a, soloA)) << c.morph;
        if (c.twin)
            EXPECT_TRUE (sameFilterState (b, soloB)) << c.morph;
        // Both carry on from where the block left them.
        p.cutoff = 900.0f;
        EXPECT_EQ (a.process (0.25f, p), soloA.process (0.25f, p)) << c.morph;
        if (c.twin)
            EXPECT_EQ (b.process (-0.25f, p), soloB.process (-0.25f, p)) << c.morph;
        else
            EXPECT_EQ (b.process (-0.25f, p), makeFilter ({ 0, 3.0, c.slope, c.morph }).process (-0.25f, p));
    }

    // A twin with its own Q is left alone: the owner steps the pair sample by sample.
    auto a = makeFilter ({ 0, 3.0, 12.0f, lowPass }), b = makeFilter ({ 0, 5.0, 12.0f, lowPass });
    const auto untouched = b;
    EXPECT_FALSE (a.runPair (&b, 16, 0.0f, lowPass, 1000.0f, [] (int, float&, float&) {}, [] (int, float, float) {}));
    EXPECT_EQ (std::memcmp (&b, &untouched, sizeof (Filter)), 0);
}

TEST (VowelTables, SetsHaveTheirSizesAndFallBackToClassic)
{
    struct Case { int setNumber; int size; const VowelTables::Formants* freqs; };
    const Case cases[] = {
        { 0, 4, VowelTables::kClassicFreqs.data() },     { 1, 4, VowelTables::kFormantFreqs.data() },
        { 2, 16, VowelTables::kFormantFreqs.data() },    { 3, 5, VowelTables::kChineseFreqs.data() },
        { 4, 7, VowelTables::kTurkishFreqs.data() },     { 5, 10, VowelTables::kVietnameseFreqs.data() },
        { 6, 9, VowelTables::kTaaFreqs.data() },
        { -1, 4, VowelTables::kClassicFreqs.data() },    { 7, 4, VowelTables::kClassicFreqs.data() },
        { 1000, 4, VowelTables::kClassicFreqs.data() },
    };

    // The contrast flag may change the order of the rows but not the table or its size. Tables are
    // compared by address, which also shows that sets 1 and 2 share one table and differ in how
    // many steps they use.
    for (const auto& c : cases)
        for (bool contrast : { false, true })
        {
            const auto set = VowelTables::vowelSet (c.setNumber, contrast);
            EXPECT_EQ (set.size, c.size) << c.setNumber;
            EXPECT_EQ (set.freqs, c.freqs) << c.setNumber;

            // Each whole step of the knob lands exactly on the next row of the order.
            for (int i = 0; i <= set.size; ++i)
            {
                const auto& row = set.freqs[set.order[i]];
                const auto f = VowelTables::formantsAt (set, (float) i / (float) set.size, {});
                // The first formant passes through a logarithm and back, so it only returns to the
                // table value within rounding. The others must match exactly. The empty third
                // argument leaves the formants unscaled.
                EXPECT_NEAR (f.f1, row.f1, 0.05f) << c.setNumber << " step " << i;
                EXPECT_EQ (f.f2, row.f2) << c.setNumber << " step " << i;
                EXPECT_EQ (f.f3, row.f3) << c.setNumber << " step " << i;
            }
        }

    // Vowel 1 in the Classic set with contrast on ends on row 2.
    const auto last = VowelTables::formantsAt (VowelTables::vowelSet (0, true), 1.0f, {});
    EXPECT_NEAR (last.f1, 350.0f, 0.05f);
    EXPECT_EQ (last.f2, 2700.0f);
    EXPECT_EQ (last.f3, 2900.0f);
}

TEST (VowelTables, FirstFormantGlidesInTheLogarithmTheOthersLinearly)
{
    // Half way between contrast steps 0 and 1 of the Classic set: rows 4 (325, 700, 2530) and 0 (800, 1200, 2800).
    const auto set = VowelTables::vowelSet (0, true);
    // 0.125 times 4 steps is 0.5, the midpoint. The first formant lands on the geometric mean,
    // about 509.9, where a linear glide would give 562.5. The other two land on 950 and 2665.
    const auto f = VowelTables::formantsAt (set, 0.125f, {});
    EXPECT_NEAR (f.f1, std::sqrt (325.0 * 800.0), 0.05);
    EXPECT_NEAR (f.f2, 0.5 * (700.0 + 1200.0), 1e-3);
    EXPECT_NEAR (f.f3, 0.5 * (2530.0 + 2800.0), 1e-3);

    // Out-of-range knob values stay on the ends.
    EXPECT_EQ (VowelTables::formantsAt (set, 3.0f, {}).f2, 2700.0f);
    EXPECT_EQ (VowelTables::formantsAt (set, -1.0f, {}).f2, 700.0f);
    EXPECT_EQ (VowelTables::formantsAt (set, std::numeric_limits<float>::quiet_NaN(), {}).f2, 700.0f);
}

TEST (VowelTables, FormantShiftLowersAndRaisesTheFormants)
{
    struct Case { float shift; float m1, m2, m3; };
    // Two straight lines meet at 0.5, where nothing is scaled, and their slopes differ. For m3 the
    // lower half spans 0.35 to 1, so 0.25 gives 0.675, while the upper half spans 1 to 1.9, so
    // 0.75 gives 1.45.
    const Case cases[] = {
        { 0.0f, 0.9f, 0.6f, 0.35f },
        { 0.25f, 0.95f, 0.8f, 0.675f },
        { 0.5f, 1.0f, 1.0f, 1.0f },
        { 0.75f, 1.05f, 1.25f, 1.45f },
        { 1.0f, 1.1f, 1.5f, 1.9f },
    };

    for (const auto& c : cases)
    {
        const auto m = VowelTables::formantShift (c.shift);
        EXPECT_NEAR (m.m1, c.m1, 1e-6f) << c.shift;
        EXPECT_NEAR (m.m2, c.m2, 1e-6f) << c.shift;
        EXPECT_NEAR (m.m3, c.m3, 1e-6f) << c.shift;
    }

    // Row 2 of the Classic set (350, 2700, 2900) under the highest shift, and far beyond it.
    const auto set = VowelTables::vowelSet (0, true);
    const auto high = VowelTables::formantsAt (set, 1.0f, VowelTables::formantShift (1.0f));
    EXPECT_NEAR (high.f1, 385.0f, 0.05f);
    EXPECT_NEAR (high.f2, 4050.0f, 1e-2f);
    EXPECT_NEAR (high.f3, 5510.0f, 1e-2f);

    // The limit sits on the resulting frequency and not on the shift: a shift held at 1 would give
    // 5510 here, not 20000. A NaN multiplier sends the formant to the lower limit of 20 Hz.
    const auto held = VowelTables::formantsAt (set, 1.0f, VowelTables::formantShift (100.0f));
    EXPECT_EQ (held.f3, 20000.0f);
    const auto nanShift = VowelTables::formantsAt (set, 1.0f, VowelTables::formantShift (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (nanShift.f1, 20.0f);
}

} // namespace FilterTests
