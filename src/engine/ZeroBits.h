#pragma once

#include <bit>
#include <cstdint>

// Whether every one of count samples is +0.0, the silence a cleared buffer holds. No early
// exit, so the loop vectorises.
inline bool allPositiveZeros (const float* data, int count) noexcept
{
    uint32_t bits = 0;
    for (int k = 0; k < count; ++k)
        bits |= std::bit_cast<uint32_t> (data[k]);
    return bits == 0;
}
