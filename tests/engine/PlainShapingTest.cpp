#include "engine/CpuFeatures.h"
#include "engine/MagnetEngine.h"
#include "engine/PlainShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

    std::vector<float> table ((size_t) MagnetEngine::profileTableSize);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = std::cos (0.013f * (float) k) * (1.0f - (float) k / (float) table.size());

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
