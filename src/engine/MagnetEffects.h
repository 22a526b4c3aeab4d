/*
 * Applies one magnet's effect to one sample, using the distance from the magnet's centre, the
 * cycle phase and the pitch carried in Input. Both entry points, apply and applyReduced, take the
 * same path: return the sample unchanged outside the radius or at a negligible amount, pick the
 * source, derive the drive, compute the transform y, then blend y in under a window that fades out
 * at the radius. Nothing here keeps state between samples except the harmonic gain, which the
 * caller owns and hands to apply by reference.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "engine/FastMath.h"
#include "engine/Wrap.h"

// The twelve effects a magnet applies inside its radius, after its pull.
// Header-only: they run once per magnet per sample in the engine's hottest loop.
namespace MagnetEffects
{

// The order matters: applyReduced tests wavefold to ringModSize as one unbroken range.
enum Type : int32_t
{
    clip = 0,
    wavefold = 1,
    bitcrush = 2,
    random = 3,
    fm = 4,
    ringMod = 5,
    sync = 6,
    fmSize = 7,
    ringModSize = 8,
    vowel = 9,
    harmFilter = 10,
    oddEven = 11,
    numTypes = 12
};

inline constexpr float minimumAmount = 0.001f;
inline constexpr float maximumAmount = 1.0f;    // the amount's range is +-1
inline constexpr float twoPi = 6.2832f;   // the effects' own 2 pi, deliberately not the nearest float
inline constexpr float pi = 3.14159265358979f;
inline constexpr float halfPi = 1.57079632679490f;
inline constexpr float driveRadiusFloor = 0.01f;
inline constexpr float driveBase = 0.1f;
inline constexpr float driveAmountSlope = 19.0f;
inline constexpr float foldPeriod = 4.0f;
inline constexpr float crushLevels = 64.0f;
inline constexpr float crushMinimumSteps = 2.0f;
inline constexpr float fmRatioPerDrive = 7.0f;
inline constexpr float ringRatePerDrive = 0.1f;
inline constexpr float syncRatioPerAmount = 7.0f;
inline constexpr float fmSizeRatioPerDrive = 0.21875f;
inline constexpr float ringSizeRatioPerDrive = 0.09375f;
inline constexpr float sizeRatioBase = 0.0078125f;
inline constexpr float minimumCycleSamples = 0.001f;
inline constexpr float minimumInsidePosition = 0.001f;
inline constexpr float minimumFrequency = 20.0f;
inline constexpr int maxHarmonics = 32;
// Also the level above which adaptHarmonicGain stops raising the gain.
inline constexpr float initialHarmonicGain = 6.0f;
inline constexpr float harmonicGainDecay = 0.99f;
inline constexpr float harmonicGainRecovery = 0.001f;
inline constexpr int numVowels = 5;
inline constexpr int numFormants = 3;
inline constexpr float vowelFormantDepth = 6.0f;
inline constexpr float formantWeights[numFormants] = { 0.6f, 0.3f, 0.1f };
// One row per vowel, in Hz; the columns pair with formantWeights, and neighbouring rows are
// blended, so row order shapes the sweep.
inline constexpr float vowelFormants[numVowels][numFormants] = {
    { 800.0f, 1200.0f, 2800.0f },
    { 400.0f, 2250.0f, 2800.0f },
    { 350.0f, 2700.0f, 2900.0f },
    { 450.0f, 800.0f, 2830.0f },
    { 325.0f, 700.0f, 2530.0f }
};

// One application for magnet m at the current sample.
struct Input
{
    float amount = 0.0f;       // magFx, -maximumAmount..maximumAmount
    float t = 0.0f;            // distance / radius, 0 at the centre
    float driveRadius = 0.1f;  // radius that sets the drive
    float sample = 0.0f;       // after the pull and bend
    float phase = 0.0f;        // plain cycle phase 0..1
    float frequency = 261.63f;
    float sampleRate = 44100.0f;
};

// Fixed pseudo-random value in [-1, 1) for a cycle position, so "Random" is stable per position.
inline float phaseHash (float p) noexcept
{
    static constexpr float hashScale = 73856096.0f;
    static constexpr uint32_t golden = 0x9E3779B9u;
    static constexpr float inverseHalfRange = 1.0f / 2147483648.0f;
    const float scaled = p * hashScale;
    // Converting a negative, NaN or too large float to uint32_t is undefined, so those become 0;
    // the bound is the largest float below 2^32.
    uint32_t h = scaled > 0.0f && scaled < 4294967040.0f ? (uint32_t) scaled : 0u;
    // The shifts below map 0 to 0, so without this a phase of 0 would stay unscrambled.
    h ^= golden;
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return (float) h * inverseHalfRange - 1.0f;
}

inline float drive (float amount, float radius) noexcept
{
    // Smaller magnets drive harder: amount 1 gives 20 at radius 0.1 and 200 at 0.01 or below. A
    // wide magnet at a small amount falls below 1.
    return (driveBase / std::max (radius, driveRadiusFloor)) * (driveAmountSlope * std::abs (amount) + 1.0f);
}

inline float window (float amount, float t) noexcept
{
    // Raised cosine: the full |amount| at t = 0, half of it at 0.5 and 0 at 1, so the effect meets
    // the untouched signal without a step.
    return std::abs (amount) * (1.0f + FastMath::cos (t * pi)) * 0.5f;
}

inline float foldTriangle (float v) noexcept
{
    // One period runs -1, 0, 1, 0 for v = 0, 1, 2, 3.
    const float m = positiveModulo (v, foldPeriod);
    return m < 2.0f ? m - 1.0f : 3.0f - m;
}

inline float cycleSamples (const Input& in) noexcept { return in.sampleRate / in.frequency; }

// Sum of gain(h) sin (2 pi h p) / h, the sines by the Chebyshev recurrence from one table read.
template <typename GainOfHarmonic>
inline float harmonicSeries (float p, int count, GainOfHarmonic&& gainOf) noexcept
{
    const float x = twoPi * p;
    const float s1 = FastMath::sin (x);
    const float twoCos = 2.0f * FastMath::cos (x);
    // These are sin (0x) and sin (1x); each step then gives sin ((h + 1) x) = 2 cos (x) sin (hx) -
    // sin ((h - 1) x).
    float previous = 0.0f, current = s1, sum = 0.0f;
    for (int h = 1; h <= count; ++h)
    {
        sum += gainOf (h) * current / (float) h;
        const float next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

inline int harmonicLimit (const Input& in, int lowest) noexcept
{
    const float f = std::max (in.frequency, minimumFrequency);
    // Harmonics that fit below half the sample rate: 2000 Hz at 44100 gives 11, and 441 Hz gives
    // 50, capped at 32.
    const float n = 0.5f * in.sampleRate / f;
    return n >= (float) maxHarmonics ? maxHarmonics : std::max ((int) n, lowest);
}

inline void adaptHarmonicGain (float y, float& gain) noexcept
{
    // Runs after y is computed, so a change is heard from the next sample on. It falls fast and
    // recovers slowly: at gain 6 one loud sample takes off 0.06, which needs 60 quiet ones to
    // return.
    if (std::abs (y) > 1.0f)
        gain *= harmonicGainDecay;
    else if (gain < initialHarmonicGain)
        gain += harmonicGainRecovery;
}

inline float vowelFormantSum (float source, float p, float amount, float frequency) noexcept
{
    const float position = 4.0f * std::abs (amount);
    // Amount 0.6 gives position 2.4: row 2 moved 0.4 of the way to row 3. The cap makes amount 1
    // land on the last row with u = 1 instead of reading past the table.
    const int j = std::min ((int) position, numVowels - 2);
    const float u = position - (float) j;
    const float f = std::max (frequency, minimumFrequency);
    float sum = 0.0f;
    for (int i = 0; i < numFormants; ++i)
    {
        const float formant = vowelFormants[j][i] + u * (vowelFormants[j + 1][i] - vowelFormants[j][i]);
        sum += formantWeights[i] * FastMath::sin (twoPi * p * formant / f);
    }
    return FastMath::tanh (source + vowelFormantDepth * source * sum);
}

// The transform y of types 1..8, shared by the full and the reduced form.
inline float sharedTransform (int type, const Input& in, float source, float k) noexcept
{
    const float absAmount = std::abs (in.amount);
    const float p = in.phase;

    switch (type)
    {
        case wavefold:
            // The 1 centres the fold, so values within +-1 pass unchanged and 1.5 folds back to
            // 0.5.
            return foldTriangle (k * source + 1.0f);

        case bitcrush:
        {
            // Steps per unit of level: drive 20 gives 3.2, so 0.5 becomes 2 / 3.2 = 0.625. Above
            // drive 32 the floor of 2 holds.
            const float q = std::max (crushLevels / k, crushMinimumSteps);
            return std::round (q * source) / q;  // halves away from zero
        }

        case random:
            // Drive 1 leaves the source as it is; further from 1, the gain scatters more widely
            // around 1.
            return source * (phaseHash (p) * (k - 1.0f) * 0.5f + 1.0f);

        case fm:
        {
            const float ratio = fmRatioPerDrive * k + 1.0f;
            const float index = pi * absAmount * source;
            const float th1 = twoPi * ratio * p + index;
            // The same tone half a sample later; averaging the two softens its highest
            // frequencies.
            const float th2 = twoPi * ratio * (p + 0.5f / cycleSamples (in)) + index;
            return (FastMath::sin (th1) + FastMath::sin (th2)) * 0.5f;
        }

        case ringMod:
        {
            const float n = p * cycleSamples (in);
            // Radians per sample, so the ring tone's frequency ignores the note's pitch, though
            // its phase restarts with each cycle.
            const float rate = ringRatePerDrive * k;
            return source * (FastMath::sin (rate * n) + FastMath::sin (rate * (n + 0.5f))) * 0.5f;
        }

        case sync:
            // Amount 0.5 runs 4.5 turns per cycle; the quarter turn makes it a cosine, starting at
            // full level.
            return source * FastMath::sin (twoPi * wrapUnit ((syncRatioPerAmount * absAmount + 1.0f) * p) + halfPi);

        case fmSize:
        case ringModSize:
        {
            const float lc = std::max (cycleSamples (in), minimumCycleSamples);
            const float inside = std::max (in.t, minimumInsidePosition);
            // Both floors keep this division finite at the magnet's centre. The tone runs along
            // the distance, so it mirrors around the centre.
            const float second = in.t + 0.5f / (inside * lc);
            if (type == fmSize)
            {
                const float ratio = fmSizeRatioPerDrive * k + sizeRatioBase;
                const float index = pi * absAmount * source;
                return (FastMath::sin (twoPi * ratio * in.t + index) + FastMath::sin (twoPi * ratio * second + index))
                       * 0.5f;
            }
            const float ratio = ringSizeRatioPerDrive * k + sizeRatioBase;
            return source * (FastMath::sin (twoPi * ratio * in.t) + FastMath::sin (twoPi * ratio * second)) * 0.5f;
        }

        default:
            return FastMath::tanh (k * source);
    }
}

inline float mix (const Input& in, float y) noexcept
{
    const float w = window (in.amount, in.t);
    // With sample 0.5, y 1 and w 0.5, a positive amount crossfades to 0.75 and a negative one adds
    // up to 1.
    return in.amount >= 0.0f ? in.sample + w * (y - in.sample) : in.sample + w * y;
}

// A negative amount effects a sine at the cycle position instead of the signal.
inline float sourceFor (const Input& in) noexcept
{
    return in.amount >= 0.0f ? in.sample : FastMath::sin (twoPi * in.phase);
}

// The engine's form: the new sample. harmonicGain is the magnet's state of types 10 and 11.
inline float apply (int type, const Input& in, float& harmonicGain) noexcept
{
    // Written as a negation so that a NaN distance or amount also returns the sample; harmonicGain
    // stays untouched here.
    if (! (in.t <= 1.0f && std::abs (in.amount) > minimumAmount))
        return in.sample;

    const float source = sourceFor (in);
    const float k = drive (in.amount, in.driveRadius);
    float y;

    switch (type)
    {
        case vowel:
            y = vowelFormantSum (source, in.phase, in.amount, in.frequency);
            break;

        case harmFilter:
        {
            // The amount opens the series like a filter: 0.5 of 32 allowed harmonics sums 16, and
            // at least the fundamental remains.
            const int count = std::max ((int) (std::abs (in.amount) * (float) harmonicLimit (in, 1)), 1);
            y = source * harmonicSeries (in.phase, count, [] (int) { return 1.0f; }) * harmonicGain;
            adaptHarmonicGain (y, harmonicGain);
            break;
        }

        case oddEven:
        {
            const float a = std::abs (in.amount);
            // Odd harmonics alone near amount 0, both kinds in full at 0.5, even ones alone at 1.
            const float oddGain = a <= 0.5f ? 1.0f : 2.0f * (1.0f - a);
            const float evenGain = a <= 0.5f ? 2.0f * a : 1.0f;
            // At least 2, so that an even harmonic is there at high pitches.
            const int count = harmonicLimit (in, 2);
            y = source * harmonicSeries (in.phase, count, [=] (int h) { return (h & 1) != 0 ? oddGain : evenGain; })
                * harmonicGain;
            adaptHarmonicGain (y, harmonicGain);
            break;
        }

        case wavefold: case bitcrush: case random: case fm: case ringMod: case sync: case fmSize: case ringModSize:
            y = sharedTransform (type, in, source, k);
            break;

        // Takes clip and any unknown type number.
        default:
            y = FastMath::tanh (k * source);
            break;
    }

    return mix (in, y);
}

// The light form used for layer sources and the sub oscillator: no formants, no harmonic series.
inline float applyReduced (int type, const Input& in) noexcept
{
    if (! (in.t <= 1.0f && std::abs (in.amount) > minimumAmount))
        return in.sample;

    const float source = sourceFor (in);
    const float k = drive (in.amount, in.driveRadius);
    float y;

    // A positive amount therefore leaves the sample as it was, and a negative one adds the
    // windowed sine. The harmonic types fall through to the tanh below.
    if (type == vowel)
        y = source;
    else if (type >= wavefold && type <= ringModSize)
        y = sharedTransform (type, in, source, k);
    else
        y = FastMath::tanh (k * source);

    return mix (in, y);
}

} // namespace MagnetEffects
