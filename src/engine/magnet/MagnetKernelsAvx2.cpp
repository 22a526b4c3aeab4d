// Compiled for AVX2 (see CMakeLists.txt), outside the unity build and the precompiled header. It
// includes nothing but its own declarations and the intrinsics, so that no inline function of a
// shared header is emitted here in an AVX2 form that the linker might pick for other callers.

#include "engine/magnet/MagnetKernels.h"

#include <immintrin.h>

namespace
{
constexpr int lastIndex = 255;                  // magnetShaping::profileTableSize - 1
constexpr float belowOne = 0.99999994f;         // the largest float below 1

// The broadcast values of one run.
struct Constants
{
    __m256 zero, one, two, signless, wrapEdge, radius, tableEnd, lastIndex, first, force, magnitude, absolute, relative;
    __m256i pairOrder;
    const long long* pairs;
};

inline Constants constantsFor (const plainShaping::Run& u) noexcept
{
    Constants c;
    c.zero = _mm256_setzero_ps();
    c.one = _mm256_set1_ps (1.0f);
    c.two = _mm256_set1_ps (2.0f);
    c.signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    c.wrapEdge = _mm256_set1_ps (u.hardWall ? __builtin_inff() : 0.5f);
    c.radius = _mm256_set1_ps (u.radius);
    c.tableEnd = _mm256_set1_ps (belowOne);
    c.lastIndex = _mm256_set1_ps ((float) lastIndex);
    c.first = _mm256_set1_ps (u.table[0]);
    c.force = _mm256_set1_ps (u.force);
    c.magnitude = _mm256_set1_ps (__builtin_fabsf (u.force));
    c.absolute = _mm256_set1_ps (u.absolute);
    c.relative = _mm256_set1_ps (1.0f - u.absolute);
    // The two points of each sample are one 8-byte read; the index order makes the unpacking lane-local.
    c.pairOrder = _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7);
    c.pairs = reinterpret_cast<const long long*> (u.table);
    return c;
}

// The scalar form's three passes for 8 samples, with the same operations per sample: their
// displacement, 0 out of reach. A group wholly out of reach (the most) skips the table reads.
template <bool fromTracks>
inline __m256 plainEight (const Constants& c, const float* q, const float* x, const float* level, __m256 base,
                          int& inReach) noexcept
{
    __m256 xc = _mm256_loadu_ps (x);
    if constexpr (fromTracks)
        xc = _mm256_max_ps (c.zero, _mm256_min_ps (c.one, xc));   // jlimit, NaN kept
    const __m256 d = _mm256_and_ps (_mm256_sub_ps (_mm256_loadu_ps (q), xc), c.signless);
    const __m256 wrapped = _mm256_blendv_ps (d, _mm256_sub_ps (c.one, d), _mm256_cmp_ps (d, c.wrapEdge, _CMP_GT_OQ));
    const __m256 t = _mm256_div_ps (wrapped, c.radius);
    const __m256 near = _mm256_cmp_ps (t, c.one, _CMP_LT_OQ);
    const int nearMask = _mm256_movemask_ps (near);
    if (nearMask == 0)
        return c.zero;
    inReach += __builtin_popcount ((unsigned) nearMask);

    const __m256 inTable = _mm256_min_ps (t, c.tableEnd);   // NaN reads the end
    const __m256 index = _mm256_mul_ps (_mm256_max_ps (inTable, c.zero), c.lastIndex);
    const __m256i j = _mm256_cvttps_epi32 (index);
    const __m256i ordered = _mm256_permutevar8x32_epi32 (j, c.pairOrder);
    const __m256 low = _mm256_castsi256_ps (_mm256_i32gather_epi64 (c.pairs, _mm256_castsi256_si128 (ordered), 4));
    const __m256 high = _mm256_castsi256_ps (_mm256_i32gather_epi64 (c.pairs, _mm256_extracti128_si256 (ordered, 1), 4));
    const __m256 a = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 fraction = _mm256_sub_ps (index, _mm256_cvtepi32_ps (j));
    const __m256 profile = _mm256_add_ps (a, _mm256_mul_ps (fraction, _mm256_sub_ps (b, a)));
    const __m256 p = _mm256_blendv_ps (profile, c.first, _mm256_cmp_ps (t, c.zero, _CMP_LE_OQ));

    __m256 l = _mm256_loadu_ps (level);
    if constexpr (fromTracks)
        l = _mm256_sub_ps (c.one, _mm256_mul_ps (c.two, _mm256_max_ps (c.zero, _mm256_min_ps (c.one, l))));
    const __m256 v = _mm256_mul_ps (c.force, p);
    const __m256 pull = _mm256_mul_ps (_mm256_mul_ps (c.absolute, l),
                                       _mm256_sub_ps (_mm256_div_ps (_mm256_mul_ps (c.two, v), c.magnitude), c.one));
    const __m256 follow = _mm256_mul_ps (_mm256_mul_ps (c.relative, v), _mm256_sub_ps (l, base));
    const __m256 y = _mm256_add_ps (_mm256_add_ps (base, pull), follow);
    return _mm256_and_ps (_mm256_sub_ps (y, base), near);
}

template <bool fromTracks>
int shapeEights (const plainShaping::Run& u, int& inReach) noexcept
{
    const Constants c = constantsFor (u);
    int i = 0;
    for (; i + 8 <= u.n; i += 8)
    {
        const __m256 moveBy = plainEight<fromTracks> (c, u.q + i, u.x + i, u.level + i, _mm256_loadu_ps (u.in + i), inReach);
        _mm256_storeu_ps (u.moved + i, moveBy);
        _mm256_storeu_ps (u.sum + i, _mm256_add_ps (_mm256_loadu_ps (u.sum + i), moveBy));
    }
    return i;
}
} // namespace

int plainShaping::shapeEightsAvx2 (const Run& run, bool fromTracks, int& inReach) noexcept
{
    return fromTracks ? shapeEights<true> (run, inReach) : shapeEights<false> (run, inReach);
}

int blockEdges::takeFiniteEightsAvx2 (const float* source, float* input, float* sum, int n) noexcept
{
    const __m256 signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 infinity = _mm256_set1_ps (__builtin_inff());
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (source + i);
        const __m256 finite = _mm256_cmp_ps (_mm256_and_ps (v, signless), infinity, _CMP_LT_OQ);   // false for NaN
        _mm256_storeu_ps (input + i, _mm256_and_ps (v, finite));
        _mm256_storeu_ps (sum + i, _mm256_setzero_ps());
    }
    return i;
}

int blockEdges::addLimitedEightsAvx2 (const float* input, const float* displacement, float* out, int n,
                                      float limit) noexcept
{
    const __m256 upper = _mm256_set1_ps (limit);
    const __m256 lower = _mm256_set1_ps (-limit);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v = _mm256_add_ps (_mm256_loadu_ps (input + i), _mm256_loadu_ps (displacement + i));
        // As jlimit: below the lower end first, then above the upper; a NaN compares false and stays.
        const __m256 high = _mm256_blendv_ps (v, upper, _mm256_cmp_ps (upper, v, _CMP_LT_OQ));
        _mm256_storeu_ps (out + i, _mm256_blendv_ps (high, lower, _mm256_cmp_ps (v, lower, _CMP_LT_OQ)));
    }
    return i;
}

int outputGuard::guardEightsAvx2 (float* buffer, int numSamples) noexcept
{
    const __m256 signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 infinity = _mm256_set1_ps (__builtin_inff());
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (buffer + i);
        const __m256 a = _mm256_and_ps (v, signless);
        const __m256 within = _mm256_cmp_ps (a, one, _CMP_LE_OQ);          // false for NaN
        const __m256 finite = _mm256_cmp_ps (a, infinity, _CMP_LT_OQ);
        const __m256 unit = _mm256_and_ps (_mm256_or_ps (_mm256_andnot_ps (signless, v), one), finite);
        _mm256_storeu_ps (buffer + i, _mm256_blendv_ps (unit, v, within));
    }
    return i;
}
