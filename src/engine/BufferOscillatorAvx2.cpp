// Compiled for AVX2 (see CMakeLists.txt), outside the unity build and the precompiled header. It
// includes nothing but its own declarations and the intrinsics, so that no inline function of a
// shared header is emitted here in an AVX2 form that the linker might pick for other callers.

#include "engine/BufferOscillatorKernels.h"

#include <immintrin.h>

// readScalar's products and sums four at a time.
int tableRead::readFoursAvx2 (const float* table, const double* phases, float* out, int n, double shift) noexcept
{
    constexpr int lastPoint = tablePoints - 1;
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0), size = _mm256_set1_pd (tablePoints);
    const __m256d offset = _mm256_set1_pd (shift);
    const __m128i end = _mm_set1_epi32 (lastPoint), beforeEnd = _mm_set1_epi32 (lastPoint - 1);
    const auto* pairStart = reinterpret_cast<const long long*> (table);
    const bool shifted = shift != 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m256d p = _mm256_loadu_pd (phases + i);
        if (shifted)
        {
            // As in the sample loop: a sum outside the cycle wraps, and one that is still no phase reads 0.
            p = _mm256_add_pd (p, offset);
            const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (p, zero, _CMP_GT_OQ), _mm256_cmp_pd (p, one, _CMP_LT_OQ));
            const __m256d wrapped = _mm256_sub_pd (p, _mm256_floor_pd (p));
            const __m256d valid = _mm256_and_pd (_mm256_cmp_pd (wrapped, zero, _CMP_GE_OQ),
                                                 _mm256_cmp_pd (wrapped, one, _CMP_LT_OQ));
            p = _mm256_blendv_pd (_mm256_and_pd (wrapped, valid), p, inside);
        }
        const __m256d x = _mm256_mul_pd (p, size);
        const __m128i k = _mm256_cvttpd_epi32 (x);
        const __m128 fraction = _mm256_cvtpd_ps (_mm256_sub_pd (x, _mm256_cvtepi32_pd (k)));
        // Each point and the next in one 8-byte read; the last point is read as the second of its pair.
        const __m256 pairs = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairStart, _mm_min_epi32 (k, beforeEnd), 4));
        const __m128 low = _mm256_castps256_ps128 (pairs), high = _mm256_extractf128_ps (pairs, 1);
        const __m128 a = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 between = _mm_add_ps (a, _mm_mul_ps (fraction, _mm_sub_ps (b, a)));
        // No interpolation across the end of the table.
        const __m128 atEnd = _mm_castsi128_ps (_mm_cmpeq_epi32 (k, end));
        _mm_storeu_ps (out + i, _mm_blendv_ps (between, b, atEnd));
    }
    return i;
}
