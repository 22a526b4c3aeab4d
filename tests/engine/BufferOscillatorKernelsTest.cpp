#include "engine/BufferOscillatorKernels.h"
#include "engine/CpuFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace BufferOscillatorKernelsTests
{

// The AVX2 table read gives the scalar read's samples bit for bit: at lengths with and without a
// rest after the fours, on phases at the table's first and last points, between them and just below
// the cycle's end, and with shifts that stay in the cycle, leave it either way, land a hair below 0
// (the sum rounds to 1 on wrapping and reads at 0) or are no number at all. Nothing past the run is
// written.
TEST (BufferOscillatorKernels, AvxReadMatchesTheScalarReadBitForBit)
{
    if (! cpuHasAvx2)
        GTEST_SKIP() << "no AVX2";

    constexpr int points = tableRead::tablePoints;
    constexpr int length = 300;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float untouched = 7.0f;

    std::mt19937 random (11);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<float> table ((size_t) points);
    for (auto& v : table)
        v = signal (random);

    std::vector<double> phases ((size_t) length);
    for (auto& p : phases)
        p = unit (random);
    // The edges of the table, spread over the lanes of a group of four and over the rest after them.
    const double edges[] = { 0.0, std::nextafter (1.0, 0.0), (points - 1) / (double) points,
                             (points - 0.5) / (double) points, 1.0 / points, 0.5, 1.0e-310 };
    for (size_t e = 0; e < std::size (edges); ++e)
    {
        phases[e * 5 + 1] = edges[e];
        phases[e * 7 + 40] = edges[e];
        phases[length - 1 - e * 3] = edges[e];
    }

    const double shifts[] = { 0.0, 0.3, -0.45, 0.75, 2.5, -3.25, -1.0e-300, 1.0e-300,
                              std::numeric_limits<double>::quiet_NaN(), inf, -inf };
    auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };
    for (const double shift : shifts)
    {
        for (const int n : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 255, 256, 257 })
        {
            for (const int start : { 0, 1, 2, 3, length - 257 })
            {
                if (start + n > length)
                    continue;
                std::vector<float> scalar ((size_t) n + 4, untouched), avx2 ((size_t) n + 4, untouched);
                tableRead::readScalar (table.data(), phases.data() + start, scalar.data(), 0, n, shift);
                const int done = tableRead::readFoursAvx2 (table.data(), phases.data() + start, avx2.data(), n, shift);
                EXPECT_EQ (done, n - n % 4) << "n " << n;
                tableRead::readScalar (table.data(), phases.data() + start, avx2.data(), done, n, shift);
                for (size_t i = 0; i < avx2.size(); ++i)
                    ASSERT_EQ (bits (avx2[i]), bits (scalar[i]))
                        << "shift " << shift << " n " << n << " start " << start << " sample " << i;
                for (size_t i = (size_t) n; i < scalar.size(); ++i)
                    ASSERT_EQ (scalar[i], untouched) << "n " << n << " sample " << i;
            }
        }
    }
}

} // namespace BufferOscillatorKernelsTests
