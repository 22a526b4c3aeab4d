/*
 * Checks the per-sample magnet effects against values worked out by hand or with the library's
 * sine and tanh. An Input describes one sample: its place in the magnet, the drive radius, the
 * cycle phase and the pitch. The full form, apply, also takes a harmonic gain by reference and may
 * change it, so tests of a single result go through a helper that starts from the initial gain,
 * while the tests of the gain itself keep their own variable across calls. For positive amounts
 * the expected result is mostly a blend s + w (y - s) of the dry sample s and the effect y.
 */
#include <gtest/gtest.h>

#include "engine/MagnetEffects.h"

#include <cmath>

namespace MagnetEffectsTests
{

namespace
{
using namespace MagnetEffects;

constexpr float tableTolerance = 1.0e-4f;

// With t = 0 the window is fully open, so the amount alone sets the blend. The default phase of
// 0.25 puts a sine at its peak of 1.
Input centreInput (float amount, float radius, float sample, float phase = 0.25f)
{
    Input in;
    in.amount = amount;
    in.t = 0.0f;
    in.driveRadius = radius;
    in.sample = sample;
    in.phase = phase;
    in.frequency = 440.0f;
    in.sampleRate = 48000.0f;
    return in;
}

// The gain is a throwaway copy: apply may change it, and sharing it would make one result depend
// on the calls before it.
float applyFresh (int type, const Input& in)
{
    float gain = initialHarmonicGain;
    return apply (type, in, gain);
}

// sum over h of gain(h) sin (2 pi h p) / h with the library sine
template <typename Gain>
float referenceSeries (float p, int count, Gain gain)
{
    double sum = 0.0;
    for (int h = 1; h <= count; ++h)
        sum += gain (h) * std::sin (2.0 * M_PI * h * p) / h;
    return (float) sum;
}
} // namespace

TEST (MagnetEffects, ClipAtTheCentreOfASmallMagnetReachesTanhOfFour)
{
    // a = 1, r = 0.1: drive 20, so 0.2 becomes tanh (4) with the full window.
    EXPECT_NEAR (applyFresh (clip, centreInput (1.0f, 0.1f, 0.2f)), std::tanh (4.0f), tableTolerance);
}

TEST (MagnetEffects, WavefoldFoldsIntoTheTriangle)
{
    // The driven sample is 0.5 x 2 = 1 in the first case, the triangle's peak, and 0.5 x 4 = 2 in
    // the second, already folded back down to 0.
    struct Case { float radius; float expected; };
    // a = 1 gives drive 2 / r: r = 1 drives 2, r = 0.5 drives 4.
    for (auto c : { Case { 1.0f, 1.0f }, Case { 0.5f, 0.0f } })
        EXPECT_NEAR (applyFresh (wavefold, centreInput (1.0f, c.radius, 0.5f)), c.expected, tableTolerance) << c.radius;
}

TEST (MagnetEffects, BitcrushAtHighDriveKeepsFiveLevels)
{
    // The output is round (in x 2) / 2: 0.24 gives 0.48 and falls to 0, 0.25 gives 0.5 and rises
    // to 1, so 0.5 comes out.
    struct Case { float in; float out; };
    // r = 0.05 with a = 1 drives 40, so q = 2; halves round away from zero.
    const Case cases[] = { { 0.1f, 0.0f }, { 0.24f, 0.0f }, { 0.25f, 0.5f }, { 0.74f, 0.5f }, { 0.75f, 1.0f },
                           { 1.0f, 1.0f }, { -0.2f, 0.0f }, { -0.25f, -0.5f }, { -0.75f, -1.0f } };
    for (auto c : cases)
        EXPECT_NEAR (applyFresh (bitcrush, centreInput (1.0f, 0.05f, c.in)), c.out, tableTolerance) << c.in;
}

TEST (MagnetEffects, HarmFilterAtFourKilohertzUsesThreeHarmonicsForHalfAmount)
{
    // 48 kHz / 4000 Hz: six harmonics fit, half of them pass; window 0.5, gain 6.
    const float s = 0.1f;
    for (float p : { 0.0625f, 0.1875f, 0.3f, 0.41f })
    {
        Input in = centreInput (0.5f, 0.1f, s, p);
        in.frequency = 4000.0f;
        float gain = initialHarmonicGain;
        const float y = s * referenceSeries (p, 3, [] (int) { return 1.0f; }) * 6.0f;
        EXPECT_NEAR (apply (harmFilter, in, gain), s + 0.5f * (y - s), 1.0e-3f) << p;
        // The gain does not climb past 6, although this series stays below full scale and a lower
        // gain would recover here.
        EXPECT_FLOAT_EQ (gain, 6.0f);
    }
}

TEST (MagnetEffects, HarmFilterGainBacksOffWhileTheSeriesOvershoots)
{
    // Full-scale input makes the series overshoot at once: its first three terms alone sum to
    // about 1.04, and the gain of 6 lifts that above 6. One call then cuts the gain by one
    // percent, to 5.94.
    Input in = centreInput (1.0f, 0.1f, 1.0f, 0.0625f);
    in.frequency = 4000.0f;
    float gain = initialHarmonicGain;
    apply (harmFilter, in, gain);
    EXPECT_FLOAT_EQ (gain, 6.0f * 0.99f);

    // Silence cannot overshoot, so the same gain variable creeps back by a fixed 0.001, from 5.94
    // to 5.941.
    in.sample = 0.0f;
    apply (harmFilter, in, gain);
    EXPECT_FLOAT_EQ (gain, 6.0f * 0.99f + 0.001f);
}

TEST (MagnetEffects, OddEvenWeightsTheHarmonics)
{
    // The weights fit min (1, 2 (1 - a)) for odd and min (1, 2a) for even harmonics: a = 0.25
    // halves the even ones, a = 0.75 the odd ones.
    struct Case { float amount; float odd; float even; };
    const Case cases[] = { { 0.25f, 1.0f, 0.5f }, { 1.0f, 0.0f, 1.0f }, { 0.75f, 0.5f, 1.0f } };
    const float s = 0.1f;
    for (auto c : cases)
        for (float p : { 0.0625f, 0.3f })
        {
            Input in = centreInput (c.amount, 0.1f, s, p);
            in.frequency = 4000.0f; // six harmonics
            const float y = s * referenceSeries (p, 6, [&] (int h) { return (h & 1) ? c.odd : c.even; }) * 6.0f;
            const float w = c.amount;
            EXPECT_NEAR (applyFresh (oddEven, in), s + w * (y - s), 1.0e-3f) << c.amount << " " << p;
        }
}

TEST (MagnetEffects, TinyAmountLeavesEveryTypeAlone)
{
    for (int type = 0; type <= numTypes; ++type)
    {
        // The comparison is exact, so the sample has to come back untouched; even a blend of
        // 0.0005 would show.
        const auto in = centreInput (0.0005f, 0.1f, 0.37f);
        EXPECT_EQ (applyFresh (type, in), 0.37f) << type;
        EXPECT_EQ (applyReduced (type, in), 0.37f) << type;
    }
}

// The effect works on a sine at the cycle phase and its result goes on top of the dry sample.
// Nothing limits the sum here, hence 0.3 + 1 = 1.3.
TEST (MagnetEffects, NegativeAmountAddsTheEffectedSine)
{
    // At p = 0.25 the sine is 1; clipped at drive 20 it stays 1 and is added in full.
    EXPECT_NEAR (applyFresh (clip, centreInput (-1.0f, 0.1f, 0.3f, 0.25f)), 1.3f, tableTolerance);
    // Sync at a = -1: sin (2 pi wrap (8 x 0.25) + pi / 2) = 1, times the sine 1.
    EXPECT_NEAR (applyFresh (MagnetEffects::sync, centreInput (-1.0f, 0.1f, 0.3f, 0.25f)), 1.3f, tableTolerance);
}

TEST (MagnetEffects, RandomFactorIsFixedPerCyclePosition)
{
    // Doubling the sample at one phase must double the result, which holds only if the random
    // factor comes from the phase and not from a running generator.
    const float a = applyFresh (MagnetEffects::random, centreInput (1.0f, 0.1f, 0.2f, 0.3712f));
    const float b = applyFresh (MagnetEffects::random, centreInput (1.0f, 0.1f, 0.4f, 0.3712f));
    EXPECT_NEAR (b, 2.0f * a, 1.0e-5f);
    EXPECT_EQ (phaseHash (0.3712f), phaseHash (0.3712f));
    EXPECT_NE (phaseHash (0.3712f), phaseHash (0.6f));
}

TEST (MagnetEffects, WindowFadesToNothingAtTheEdge)
{
    auto in = centreInput (1.0f, 0.1f, 0.2f);
    in.t = 1.0f;
    EXPECT_NEAR (applyFresh (clip, in), 0.2f, 1.0e-6f);
    // Distance fades the blend but leaves the drive at 20: the target is still tanh (4), so the
    // result is 0.2 + 0.5 x 0.799, about 0.6.
    in.t = 0.5f;  // half window
    EXPECT_NEAR (applyFresh (clip, in), 0.2f + 0.5f * (std::tanh (4.0f) - 0.2f), tableTolerance);
}

// The drive radius has a floor of 0.01. For clip at a = 1 that holds the drive at 200, where a
// radius of 0.001 would ask for 2000.
TEST (MagnetEffects, TinyRadiusDrivesLikeOneHundredth)
{
    for (int type : { (int) clip, (int) wavefold, (int) bitcrush, (int) fm, (int) ringMod })
        EXPECT_EQ (applyFresh (type, centreInput (0.6f, 0.001f, 0.3f)), applyFresh (type, centreInput (0.6f, 0.01f, 0.3f)))
            << type;
}

TEST (MagnetEffects, ReducedFormDropsFormantsAndSeries)
{
    const auto in = centreInput (0.8f, 0.1f, 0.3f, 0.2f);
    // Vowel keeps the signal; the harmonic types and unknown values clip.
    EXPECT_FLOAT_EQ (applyReduced (vowel, in), 0.3f);
    const float clipped = applyReduced (clip, in);
    for (int type : { (int) harmFilter, (int) oddEven, 17 })
        EXPECT_EQ (applyReduced (type, in), clipped) << type;
    // This relies on the order of the type values: vowel and the two harmonic types must stay
    // outside the range from wavefold to ringModSize, because their reduced forms differ.
    for (int type = wavefold; type <= ringModSize; ++type)
        EXPECT_EQ (applyReduced (type, in), applyFresh (type, in)) << type;
}

TEST (MagnetEffects, VowelBlendsFormantsOfNeighbouringVowels)
{
    // a = 0.125: halfway between the first two vowels.
    const float p = 0.01f, s = 0.2f, f = 220.0f;
    Input in = centreInput (0.125f, 0.1f, s, p);
    in.frequency = f;
    // The vowels are blended by frequency: three sines run at the midpoints, rather than two
    // finished vowels being mixed. Here the weighted sum is about 0.316, y about 0.522 and the
    // output about 0.24.
    const double formants[3] = { 600.0, 1725.0, 2800.0 };
    const double weights[3] = { 0.6, 0.3, 0.1 };
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += weights[i] * std::sin (2.0 * M_PI * p * formants[i] / f);
    const float y = (float) std::tanh (s + 6.0 * s * sum);
    const float w = 0.125f;
    EXPECT_NEAR (applyFresh (vowel, in), s + w * (y - s), 1.0e-3f);
}

} // namespace MagnetEffectsTests
