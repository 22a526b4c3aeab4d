#pragma once

#include <atomic>
#include <cstdint>
#include <immintrin.h>

// The bits that moved in the four values from i on against their kept bits, fetched by one
// gather from their addresses: every lane is an aligned four-byte load, as a relaxed load makes.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m128i movedFourAvx2 (const std::atomic<float>* const* values,
                                                                         const uint32_t* kept, int i) noexcept
{
    static_assert (sizeof (std::atomic<float>) == sizeof (int) && sizeof (void*) == sizeof (long long));
    const auto addresses = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (values + i));
    const auto loaded = _mm256_i64gather_epi32 (static_cast<const int*> (nullptr), addresses, 1);
    return _mm_xor_si128 (loaded, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (kept + i)));
}
