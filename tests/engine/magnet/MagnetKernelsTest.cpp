/*
 * Checks the plain magnet shaping and the block-edge kernels by comparing bit patterns, so that
 * even the sign of a zero counts. One test sets the AVX2 form against the baseline form, two set
 * both forms against a sample-by-sample reference, and the last checks that isPlain agrees with
 * what shapedSample returns. The inputs come from fixed seeds, sine sweeps or fixed lists, with
 * edge values planted at chosen indices. AVX2 forms run only where cpuHasAvx2 holds.
 */
#include "engine/CpuFeatures.h"
#include "engine/MagnetEngine.h"
#include "engine/magnet/MagnetKernels.h"
#include "engine/magnet/MagnetShaping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace MagnetKernelsTests
{

namespace
{
// A profile that falls from 1 to 0 with a ripple on the way.
std::vector<float> profileTable()
{
    std::vector<float> table ((size_t) MagnetEngine::profileTableSize);
    // The falling weight ends at 1 / size, one step short of 0. The cosine crosses zero about
    // every 242 entries (pi / 0.013), so the table may hold negative values too.
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = std::cos (0.013f * (float) k) * (1.0f - (float) k / (float) table.size());
    return table;
}
} // namespace

// The AVX2 form of the plain shaping, which skips the table for groups of samples out of reach,
// equals the baseline form bit for bit for every setting, edge values and odd lengths included.
TEST (MagnetKernels, PlainAvxFormMatchesTheScalarFormBitForBit)
{
    if (! cpuHasAvx2)
        GTEST_SKIP() << "no AVX2";

    // n is how many samples are shaped, while the arrays stay 256 long. With eight floats to an
    // AVX2 register, 203 leaves a rest of 3, 13 leaves 5, and 7 never fills a single group.
    struct Case { bool fromTracks; bool hardWall; float radius; float force; float absolute; int n; };
    const Case cases[] = {
        { true, false, 0.1f, 0.7f, 0.0f, 256 },   { true, true, 0.1f, -0.7f, 1.0f, 256 },
        { false, false, 0.3f, 1.5f, 0.5f, 203 },  { false, true, 0.6f, -0.2f, 0.25f, 64 },
        { true, false, 0.02f, 0.3f, 0.8f, 13 },   { false, false, 2.0f, 0.9f, 0.0f, 7 },
    };
    constexpr int length = 256;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    const auto table = profileTable();

    std::mt19937 random (7);
    // The range of wide spills over both ends of 0 to 1, so that track values which need clamping
    // occur.
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-0.3f, 1.3f), signal (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        std::vector<float> q (length), x (length), level (length), in (length), sum (length);
        for (int i = 0; i < length; ++i)
        {
            q[(size_t) i] = unit (random);
            // A magnet that moves slowly across, so that some groups lie wholly in reach and some wholly out.
            x[(size_t) i] = c.fromTracks ? wide (random) : 0.5f + 0.4f * std::sin (0.02f * (float) i);
            // From tracks this is a raw track value, otherwise a signal level between -1 and 1.
            level[(size_t) i] = c.fromTracks ? wide (random) : signal (random);
            in[(size_t) i] = signal (random);
            sum[(size_t) i] = signal (random);
        }
        // Edges: on the magnet, half a cycle away, -0, NaN positions and levels.
        q[3] = x[3];
        // fmod brings the sum back below one cycle: a magnet at 0.8 gives 1.3 and so a phase of
        // 0.3.
        q[5] = std::fmod (x[5] + 0.5f, 1.0f);
        x[9] = -0.0f;
        // The runs of 13 and 7 samples end before this index, so only the longer cases meet the
        // NaNs.
        x[17] = nan;
        level[21] = nan;
        in[40] = -0.0f;

        std::vector<float> reachA (length), reachB (length), movedA (length), movedB (length);
        // Both runs start from the same random sum, not from zeros, because the kernel adds its
        // displacement to what is already there.
        auto sumA = sum, sumB = sum;
        // The runs share their inputs but have outputs of their own, so neither can read what the
        // other wrote. Run holds raw pointers, so the vectors must outlive the call.
        const auto run = [&] (std::vector<float>& reach, std::vector<float>& moved, std::vector<float>& s)
        {
            return plainShaping::Run { q.data(), x.data(), level.data(), in.data(), reach.data(), moved.data(),
                                       s.data(), c.n, c.radius, c.hardWall, table.data(), c.force, c.absolute };
        };
        const int inReachA = plainShaping::shape (run (reachA, movedA, sumA), c.fromTracks, true);
        const int inReachB = plainShaping::shape (run (reachB, movedB, sumB), c.fromTracks, false);

        EXPECT_EQ (inReachA, inReachB) << c.n;
        // With nothing in reach the comparisons below would hold trivially.
        EXPECT_GT (inReachA, 0) << c.n;
        // Bytes are compared because a float comparison would take -0 for 0 and would fail on
        // equal NaNs.
        EXPECT_EQ (std::memcmp (movedA.data(), movedB.data(), sizeof (float) * (size_t) c.n), 0) << c.n;
        // The sum is compared over the full length, not just n, so a write past the end by one
        // form shows up as a difference.
        EXPECT_EQ (std::memcmp (sumA.data(), sumB.data(), sizeof (float) * (size_t) length), 0) << c.n;
    }
}

// The plain kernels, scalar and AVX2, give the definition's displacement (magnetShaping::shapedSample
// less the input) for each sample within reach and 0 elsewhere, bit for bit, edges included.
// The block's edges in both forms, on every kind of sample and at lengths with and without a rest
// after the eights: a finite input passes and anything else enters as +0; the sum of input and
// displacement is limited to the output range, a NaN passing as it is.
TEST (MagnetKernels, BlockEdgesKeepFiniteInputAndLimitTheOutputInBothForms)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float limit = 2.0f;
    // 1.0e-40f is a denormal, which must come through unflushed, and 1.9999999f lies just below
    // the limit.
    const float kinds[] = { 0.5f, -0.0f, 0.0f, inf, -inf, nan, 1.0e-40f, 1.9999999f, 2.0f, 2.5f, -2.5f, -7.0f, 1.5f };
    const float moves[] = { 0.25f, 0.0f, -0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0e-7f, nan, -0.5f, 0.5f, 3.0f, 1.0f };
    static_assert (std::size (kinds) == std::size (moves));
    auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };

    // 8 and 32 are whole groups of eight; 13 and 37 each leave a rest of five.
    for (const int n : { 8, 13, 32, 37 })
    {
        std::vector<float> source ((size_t) n), displacement ((size_t) n);
        for (size_t i = 0; i < source.size(); ++i)
        {
            source[i] = kinds[i % std::size (kinds)];
            // Stepping by 5 through 13 entries visits each move once before it repeats, and pairs
            // it with a different kind. Sample 9 is 2.5 + 0 and is limited to 2, sample 11 is -7 +
            // 1 and is limited to -2, and sample 12 is 1.5 + NaN and stays NaN.
            displacement[i] = moves[(i * 5) % std::size (moves)];
        }
        for (const bool avx2 : { false, true })
        {
            if (avx2 && ! cpuHasAvx2)
                continue;
            // The 9s make a sample that takeFinite leaves unwritten show up.
            std::vector<float> input ((size_t) n, 9.0f), sum ((size_t) n, 9.0f), out ((size_t) n);
            // This must run first: it fills the input that addLimited reads, and clears the sum.
            blockEdges::takeFinite (source.data(), input.data(), sum.data(), n, avx2);
            blockEdges::addLimited (input.data(), displacement.data(), out.data(), n, limit, avx2);
            for (size_t i = 0; i < source.size(); ++i)
            {
                const float taken = std::isfinite (source[i]) ? source[i] : 0.0f;
                const float v = taken + displacement[i];
                // Both comparisons are false for a NaN, so it falls through unchanged.
                const float limited = v < -limit ? -limit : (v > limit ? limit : v);
                EXPECT_EQ (bits (input[i]), bits (taken)) << "n " << n << " avx2 " << avx2 << " sample " << i;
                // Zero bits mean +0; a -0 would have its sign bit set and fail.
                EXPECT_EQ (bits (sum[i]), 0u) << "n " << n << " avx2 " << avx2 << " sample " << i;
                EXPECT_EQ (bits (out[i]), bits (limited)) << "n " << n << " avx2 " << avx2 << " sample " << i;
            }
        }
    }
}

TEST (MagnetKernels, PlainKernelsMatchTheDefinition)
{
    struct Case { const char* name; bool fromTracks; bool hardWall; float radius; float force; float absolute; };
    const Case cases[] = {
        { "following the sample", false, false, 0.1f, 0.7f, 0.0f },
        { "absolute, hard wall", false, true, 0.3f, -0.9f, 1.0f },
        { "half absolute, wide", false, false, 0.6f, 1.5f, 0.5f },
        { "from tracks", true, false, 0.2f, 0.4f, 0.25f },
        { "from tracks, hard wall", true, true, 0.05f, -0.3f, 0.8f },
    };
    // 25 groups of eight and a rest of three, so the AVX2 form has to finish samples outside its
    // groups.
    constexpr int n = 203;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> table ((size_t) magnetShaping::profileTableSize);
    // Dividing by size - 1 puts the first entry at exactly 0 and the last at exactly 1.
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = magnetShaping::profile ((float) k / (float) (table.size() - 1), -0.4f);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-0.3f, 1.3f), signal (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        std::vector<float> q (n), x (n), level (n), in (n);
        for (int i = 0; i < n; ++i)
        {
            q[(size_t) i] = unit (random);
            // Without tracks the magnet sweeps between 0.05 and 0.95, just under one full sine
            // cycle over the 203 samples.
            x[(size_t) i] = c.fromTracks ? wide (random) : 0.5f + 0.45f * std::sin (0.03f * (float) i);
            level[(size_t) i] = c.fromTracks ? wide (random) : signal (random);
            in[(size_t) i] = signal (random);
        }
        // On the magnet, half a cycle away, -0 and NaN.
        q[3] = x[3];
        q[5] = std::fmod (x[5] + 0.5f, 1.0f);
        x[9] = -0.0f;
        x[17] = nan;
        in[40] = -0.0f;

        for (const bool avx2 : { false, true })
        {
            if (avx2 && ! cpuHasAvx2)
                continue;
            std::vector<float> reach (n), moved (n), sum (n, 0.0f);
            const plainShaping::Run run { q.data(), x.data(), level.data(), in.data(), reach.data(), moved.data(),
                                          sum.data(), n, c.radius, c.hardWall, table.data(), c.force, c.absolute };
            const int inReach = plainShaping::shape (run, c.fromTracks, avx2);

            int expectedInReach = 0;
            for (int i = 0; i < n; ++i)
            {
                const auto k = (size_t) i;
                // Only track values are clamped: a position of 1.2 counts as 1. A NaN passes
                // through jlimit, as both of its comparisons are false.
                const float xc = c.fromTracks ? juce::jlimit (0.0f, 1.0f, x[k]) : x[k];
                const float l = c.fromTracks ? magnetShaping::levelFor (juce::jlimit (0.0f, 1.0f, level[k]), false)
                                             : level[k];
                const float t = magnetShaping::reachOf (q[k], xc, c.radius, c.hardWall);
                float expected = 0.0f;
                // A NaN reach fails this test too, so such a sample counts as out of reach and
                // expects 0.
                if (t < 1.0f)
                {
                    ++expectedInReach;
                    // The definition returns the whole shaped sample, so the input is taken off in
                    // float to get the displacement, with the same rounding the kernel must show.
                    expected = magnetShaping::shapedSample ({}, table.data(), false, q[k], xc, c.radius, t, l, c.force,
                                                            c.absolute, in[k], false)
                               - in[k];
                }
                ASSERT_EQ (std::bit_cast<uint32_t> (moved[k]), std::bit_cast<uint32_t> (expected))
                    << c.name << (avx2 ? " avx2" : " scalar") << " sample " << i;
                // Adding to 0.0f matters for the sign: a displacement of -0 leaves the sum at +0.
                ASSERT_EQ (std::bit_cast<uint32_t> (sum[k]), std::bit_cast<uint32_t> (0.0f + expected))
                    << c.name << (avx2 ? " avx2" : " scalar") << " sample " << i;
            }
            EXPECT_EQ (inReach, expectedInReach) << c.name;
            EXPECT_GT (inReach, 0) << c.name;
        }
    }
}

// The shaping settings the plain kernels stand for are exactly those where the definition reduces to
// the table and the pull: each setting away from plain changes some sample's value.
TEST (MagnetKernels, PlainSettingsAreThoseTheDefinitionReducesToThePull)
{
    std::vector<float> table ((size_t) magnetShaping::profileTableSize);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = magnetShaping::profile ((float) k / (float) (table.size() - 1), 0.0f);
    constexpr float r = 0.2f, force = 0.8f, absolute = 0.3f, level = -0.4f, base = 0.25f, xc = 0.5f;
    // The reference pull, written out without any of the shaping settings. For a profile value of
    // 1, v is 0.8; the absolute part gives 0.3 * -0.4 * 1 = -0.12 and the relative part 0.7 * 0.8
    // * -0.65 = -0.364, so 0.25 becomes -0.234. Dividing by the size of the force needs a force
    // other than 0.
    auto pull = [&] (float q)
    {
        const float t = magnetShaping::reachOf (q, xc, r, false);
        const float v = force * magnetShaping::tableProfile (table.data(), t);
        return base + absolute * level * (2.0f * v / std::abs (force) - 1.0f) + (1.0f - absolute) * v * (level - base);
    };

    struct Case { const char* name; magnetShaping::Shaping s; bool sameForm; bool plain; };
    // In the second row 0.3 is no small value, yet it must not count while the field before it is
    // within the off band. The two polarity rows differ in sameForm alone, which decides whether
    // they are plain.
    const Case cases[] = {
        { "all off", {}, false, true },
        { "small values within the off band", { 0.0005f, 0.3f, 0.005f, 0.0004f, 0.0009f, -0.0009f }, false, true },
        { "polarity", { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, false, false },
        { "polarity under the same form", { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, true, true },
        { "resolution steps", { 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f }, false, false },
        { "resolution gate", { 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f }, false, false },
        { "phase blend", { 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f }, false, false },
        { "unfold", { 0.0f, 0.0f, 0.0f, 0.0f, 0.4f, 0.0f }, false, false },
        { "bend", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f }, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (magnetShaping::isPlain (c.s, r, c.sameForm), c.plain) << c.name;
        bool differs = false;
        for (int i = 0; i < 64; ++i)
        {
            // 64 phases from one edge of the reach, 0.3, to just short of the other, 0.69375, with
            // the magnet itself at i = 32.
            const float q = xc - r + 2.0f * r * (float) i / 64.0f;
            const float t = magnetShaping::reachOf (q, xc, r, false);
            // Written as a negation so that a NaN would be skipped as well.
            if (! (t < 1.0f))
                continue;
            const float shaped = magnetShaping::shapedSample (c.s, table.data(), false, q, xc, r, t, level, force, absolute,
                                                              base, c.sameForm);
            // A single differing bit in one sample is enough for a setting that is not plain,
            // while a plain one must match at each phase tried.
            differs = differs || std::bit_cast<uint32_t> (shaped) != std::bit_cast<uint32_t> (pull (q));
        }
        // Ties the expected answer to the sound: a setting wrongly called plain would differ here,
        // and one needlessly excluded would not.
        EXPECT_EQ (differs, ! c.plain) << c.name;
    }
}

} // namespace MagnetKernelsTests
