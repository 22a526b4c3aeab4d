/*
 * Shapes a run of samples by one magnet's plain pull in three passes over shared arrays, and also
 * cleans a block's input, limits its sum and guards the final output. The moved array carries the
 * work between passes: first the table index, then the profile, then the displacement, so the
 * passes must run in that order. Most entries start at a given index, so they can finish a run
 * whose first samples are already done.
 */
#include "engine/magnet/MagnetKernels.h"
#include "engine/magnet/MagnetShaping.h"

#include <limits>

namespace
{
// Pass 1: each sample's reach, and where it reads the profile table.
template <bool fromTracks>
void plainReach (const float* __restrict q, const float* __restrict x, float* __restrict reach,
                 float* __restrict index, int n, float r, bool hardWall) noexcept
{
    constexpr int last = magnetShaping::profileTableSize - 1;
    // The largest float below 1: t * 255 stays below 255 after rounding, so no index reaches the table's end.
    constexpr float belowOne = 0.99999994f;
    // An infinite edge is never passed, so a hard wall turns wrapping off without a second test in
    // the loop.
    const float wrapEdge = hardWall ? std::numeric_limits<float>::infinity() : 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const float xc = fromTracks ? juce::jlimit (0.0f, 1.0f, x[i]) : x[i];
        const float d = std::abs (q[i] - xc);
        const float t = (d > wrapEdge ? 1.0f - d : d) / r;
        reach[i] = t;
        // Out of reach (or NaN) reads somewhere harmless; the result is dropped below.
        const float inTable = t < belowOne ? t : belowOne;
        index[i] = (inTable > 0.0f ? inTable : 0.0f) * (float) last;
    }
}

// Pass 2: the profile at each index, in place.
void plainProfile (const float* __restrict table, float* __restrict moved, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float index = moved[i];
        // The index stays below the last entry, so j + 1 is still inside the table.
        const int j = (int) index;
        moved[i] = table[j] + (index - (float) j) * (table[j + 1] - table[j]);
    }
}

// Pass 3: the pull towards the level, added to the sum.
template <bool fromTracks>
int plainSum (const float* __restrict level, const float* __restrict in, const float* __restrict reach,
              float* __restrict moved, float* __restrict sum, int n, const float* __restrict table, float force,
              float absolute) noexcept
{
    const float magnitude = std::abs (force);
    const float first = table[0];
    int inReach = 0;
    for (int i = 0; i < n; ++i)
    {
        const bool near = reach[i] < 1.0f;
        const float p = reach[i] <= 0.0f ? first : moved[i];     // as tableProfile reads it
        const float base = in[i];
        // A track's 0 to 1 becomes a level from 1 down to -1: 0.25 gives 0.5.
        const float l = fromTracks ? 1.0f - 2.0f * juce::jlimit (0.0f, 1.0f, level[i]) : level[i];
        const float v = force * p;
        // Blends two pulls. The relative one goes v of the way to the level: base 0.2, level 1 and
        // v 0.5 give 0.6. The absolute one adds between -l and l as the profile goes from 0 to 1
        // under a positive force. The force must not be zero, even with absolute at 0, since 0 / 0
        // would make the sum NaN.
        const float y = base + absolute * l * (2.0f * v / magnitude - 1.0f) + (1.0f - absolute) * v * (l - base);
        // Drops whatever was worked out beyond the reach, including where the reach is NaN.
        const float d = near ? y - base : 0.0f;
        moved[i] = d;
        sum[i] += d;
        inReach += near ? 1 : 0;
    }
    return inReach;
}

// Every per-sample array moves on by the same offset, while the table stays whole.
template <bool fromTracks>
int scalarRun (const plainShaping::Run& u, int from) noexcept
{
    const int n = u.n - from;
    plainReach<fromTracks> (u.q + from, u.x + from, u.reach + from, u.moved + from, n, u.radius, u.hardWall);
    plainProfile (u.table, u.moved + from, n);
    return plainSum<fromTracks> (u.level + from, u.in + from, u.reach + from, u.moved + from, u.sum + from, n, u.table,
                                 u.force, u.absolute);
}
} // namespace

int plainShaping::shapeScalar (const Run& run, bool fromTracks, int from) noexcept
{
    // Picks the loop once per run, so no sample tests the flag.
    return fromTracks ? scalarRun<true> (run, from) : scalarRun<false> (run, from);
}

void blockEdges::takeFiniteScalar (const float* __restrict source, float* __restrict input, float* __restrict sum,
                                   int from, int n) noexcept
{
    for (int i = from; i < n; ++i)
    {
        input[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
        // The sum starts from zero here because the passes add to it.
        sum[i] = 0.0f;
    }
}

void blockEdges::addLimitedScalar (const float* __restrict input, const float* __restrict displacement,
                                   float* __restrict out, int from, int n, float limit) noexcept
{
    // The limit holds for input and displacement together, not for each alone.
    for (int i = from; i < n; ++i)
        out[i] = juce::jlimit (-limit, limit, input[i] + displacement[i]);
}

void outputGuard::guard (float* buffer, int numSamples, bool avx2) noexcept
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The AVX2 part returns the index where this loop takes over.
    for (int i = avx2 ? guardEightsAvx2 (buffer, numSamples) : 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        const float a = std::abs (v);
        // 1.5 becomes 1 and -3 becomes -1. Infinity and NaN fail both comparisons and become 0.
        buffer[i] = a <= 1.0f ? v : (a < infinity ? std::copysign (1.0f, v) : 0.0f);
    }
}
