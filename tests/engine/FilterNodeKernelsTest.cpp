#include "engine/CpuFeatures.h"
#include "engine/FilterNodeKernels.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace FilterNodeKernelsTests
{

// The AVX2 envelope scan answers as the scalar one for a held envelope and for one that differs at a
// single sample anywhere in the run, at lengths with and without a rest after the eights and from
// where the scan starts. The samples before the run and after its end differ, so that a look beyond
// either edge shows. -0 holds at +0; a NaN differs from everything, itself included.
TEST (FilterNodeKernels, AvxScanAnswersAsTheScalarScan)
{
    if (! cpuHasAvx2)
        GTEST_SKIP() << "no AVX2";

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Kind { const char* name; float held; float odd; bool heldDiffers; };
    const Kind kinds[] = {
        { "a level", 0.5f, 0.25f, false },
        { "one and the float below it", 1.0f, 0.99999994f, false },
        { "zero and minus zero", 0.0f, -0.0f, false },
        { "a NaN sample", 0.5f, nan, false },
        { "held at NaN", nan, 0.5f, true },
    };
    constexpr int edge = 16;             // samples on each side of the run
    constexpr float outside = 3.0f;      // differs from every held value

    for (const auto& kind : kinds)
    {
        const bool oddDiffers = ! (kind.odd == kind.held);
        for (const int n : { 0, 1, 2, 7, 8, 9, 10, 15, 16, 17, 31, 32, 33, 40, 41, 63, 64, 65, 100, 256, 257 })
        {
            for (const int from : { 0, 1, 2, 9 })
            {
                if (from > n)
                    continue;
                std::vector<float> padded ((size_t) (n + 2 * edge), outside);
                float* env = padded.data() + edge;
                for (int i = from; i < n; ++i)
                    env[i] = kind.held;

                const auto check = [&] (bool expected, int at)
                {
                    const bool scalar = envelopeScan::differsScalar (env, kind.held, from, n);
                    const bool avx2 = envelopeScan::differsAvx2 (env, kind.held, from, n);
                    EXPECT_EQ (scalar, expected) << kind.name << " n " << n << " from " << from << " odd at " << at;
                    EXPECT_EQ (avx2, scalar) << kind.name << " n " << n << " from " << from << " odd at " << at;
                };
                check (kind.heldDiffers && from < n, -1);
                for (int at = from; at < n; ++at)
                {
                    env[at] = kind.odd;
                    check (kind.heldDiffers || oddDiffers, at);
                    env[at] = kind.held;
                }
            }
        }
    }
}

} // namespace FilterNodeKernelsTests
