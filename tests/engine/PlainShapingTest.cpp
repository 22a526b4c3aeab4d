#include "engine/CpuFeatures.h"
#include "engine/MagnetEngine.h"
#include "engine/PlainShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace PlainShapingTests
{

namespace
{
// A profile that falls from 1 to 0 with a ripple on the way.
std::vector<float> profileTable()
{
    std::vector<float> table ((size_t) MagnetEngine::profileTableSize);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = std::cos (0.013f * (float) k) * (1.0f - (float) k / (float) table.size());
    return table;
}
} // namespace

// The AVX2 form of the plain shaping, which skips the table for groups of samples out of reach,
// equals the baseline form bit for bit for every setting, edge values and odd lengths included.
TEST (PlainShaping, AvxFormMatchesBaselineBitForBit)
{
    if (! cpuHasAvx2)
        GTEST_SKIP() << "no AVX2";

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
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-0.3f, 1.3f), signal (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        std::vector<float> q (length), x (length), level (length), in (length), sum (length);
        for (int i = 0; i < length; ++i)
        {
            q[(size_t) i] = unit (random);
            // A magnet that moves slowly across, so that some groups lie wholly in reach and some wholly out.
            x[(size_t) i] = c.fromTracks ? wide (random) : 0.5f + 0.4f * std::sin (0.02f * (float) i);
            level[(size_t) i] = c.fromTracks ? wide (random) : signal (random);
            in[(size_t) i] = signal (random);
            sum[(size_t) i] = signal (random);
        }
        // Edges: on the magnet, half a cycle away, -0, NaN positions and levels.
        q[3] = x[3];
        q[5] = std::fmod (x[5] + 0.5f, 1.0f);
        x[9] = -0.0f;
        x[17] = nan;
        level[21] = nan;
        in[40] = -0.0f;

        std::vector<float> reachA (length), reachB (length), movedA (length), movedB (length);
        auto sumA = sum, sumB = sum;
        const auto run = [&] (std::vector<float>& reach, std::vector<float>& moved, std::vector<float>& s)
        {
            return plainShaping::Run { q.data(), x.data(), level.data(), in.data(), reach.data(), moved.data(),
                                       s.data(), c.n, c.radius, c.hardWall, table.data(), c.force, c.absolute };
        };
        const int inReachA = plainShaping::shape (run (reachA, movedA, sumA), c.fromTracks, true);
        const int inReachB = plainShaping::shape (run (reachB, movedB, sumB), c.fromTracks, false);

        EXPECT_EQ (inReachA, inReachB) << c.n;
        EXPECT_GT (inReachA, 0) << c.n;
        EXPECT_EQ (std::memcmp (movedA.data(), movedB.data(), sizeof (float) * (size_t) c.n), 0) << c.n;
        EXPECT_EQ (std::memcmp (sumA.data(), sumB.data(), sizeof (float) * (size_t) length), 0) << c.n;
    }
}

// The one-pass form for a magnet alone on the block equals the passes it replaces: the input made finite,
// a sum from 0, the baseline shaping and the limit, bit for bit, including non-finite and -0 inputs.
TEST (PlainShaping, OnePassFormMatchesTheSeparatePasses)
{
    if (! cpuHasAvx2)
        GTEST_SKIP() << "no AVX2";

    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case { bool hardWall; float radius; float force; float absolute; float limit; int n; };
    const Case cases[] = {
        { false, 0.1f, 0.7f, 0.0f, 1.0f, 256 },   { true, 0.3f, -1.5f, 1.0f, 1.0f, 32 },
        { false, 0.6f, 0.9f, 0.4f, 0.5f, 64 },    { false, 0.05f, -0.3f, 0.0f, infinity, 8 },
        { true, 2.0f, 1.0f, 0.7f, infinity, 128 },
    };
    constexpr int length = 256;

    const auto table = profileTable();

    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-0.3f, 1.3f), signal (-1.5f, 1.5f);
    for (const auto& c : cases)
    {
        std::vector<float> q (length), x (length), level (length), block (length);
        for (int i = 0; i < length; ++i)
        {
            q[(size_t) i] = unit (random);
            x[(size_t) i] = wide (random);
            level[(size_t) i] = wide (random);
            block[(size_t) i] = signal (random);
        }
        x[2] = q[2] = 0.4f;
        block[1] = -0.0f;
        block[3] = std::numeric_limits<float>::quiet_NaN();
        block[4] = infinity;
        block[6] = -infinity;
        x[7] = std::numeric_limits<float>::quiet_NaN();

        // The separate passes.
        std::vector<float> in (length), sum (length, 0.0f), reach (length), movedA (length), expected (length);
        for (int i = 0; i < c.n; ++i)
            in[(size_t) i] = std::isfinite (block[(size_t) i]) ? block[(size_t) i] : 0.0f;
        const plainShaping::Run general { q.data(), x.data(), level.data(), in.data(), reach.data(), movedA.data(),
                                          sum.data(), c.n, c.radius, c.hardWall, table.data(), c.force, c.absolute };
        const int inReachA = plainShaping::shape (general, true, false);
        for (int i = 0; i < c.n; ++i)
        {
            const float v = in[(size_t) i] + sum[(size_t) i];
            expected[(size_t) i] = c.limit < infinity ? juce::jlimit (-c.limit, c.limit, v) : v;
        }

        std::vector<float> movedB (length);
        auto onePass = block;
        const plainShaping::Run alone { q.data(), x.data(), level.data(), nullptr, nullptr, movedB.data(),
                                        nullptr, c.n, c.radius, c.hardWall, table.data(), c.force, c.absolute };
        const int inReachB = plainShaping::shapeAlone (alone, onePass.data(), c.limit);

        EXPECT_EQ (inReachA, inReachB) << c.n;
        EXPECT_GT (inReachA, 0) << c.n;
        EXPECT_EQ (std::memcmp (movedA.data(), movedB.data(), sizeof (float) * (size_t) c.n), 0) << c.n;
        EXPECT_EQ (std::memcmp (expected.data(), onePass.data(), sizeof (float) * (size_t) c.n), 0) << c.n;
    }
}

} // namespace PlainShapingTests
