// Compiled for AVX2 (see CMakeLists.txt), outside the unity build and the precompiled header. It
// includes nothing but its own declarations and the intrinsics, so that no inline function of a
// shared header is emitted here in an AVX2 form that the linker might pick for other callers.

#include "engine/FilterNodeKernels.h"

#include <immintrin.h>

namespace
{
inline __m256 eightDiffer (const float* env, __m256 v, int i) noexcept
{
    return _mm256_cmp_ps (_mm256_loadu_ps (env + i), v, _CMP_NEQ_UQ);
}
} // namespace

bool envelopeScan::differsAvx2 (const float* env, float value, int from, int n) noexcept
{
    if (n - from < 8)
        return differsScalar (env, value, from, n);
    const __m256 v = _mm256_set1_ps (value);
    // The last eight first, which may overlap the others: no sample is left for a scalar look.
    const float* last = env + n - 8;
    __m256 differs = eightDiffer (last, v, 0);
    const float* p = env + from;
    for (; p + 32 <= last; p += 32)
        differs = _mm256_or_ps (differs, _mm256_or_ps (_mm256_or_ps (eightDiffer (p, v, 0), eightDiffer (p, v, 8)),
                                                       _mm256_or_ps (eightDiffer (p, v, 16), eightDiffer (p, v, 24))));
    for (; p < last; p += 8)
        differs = _mm256_or_ps (differs, eightDiffer (p, v, 0));
    return _mm256_testz_ps (differs, differs) == 0;
}
