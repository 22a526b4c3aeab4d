#pragma once

#include <cmath>

// The fractional part of a position or phase: [0, 1) for any finite value, so that it wraps around
// the cycle in both directions.
inline float wrapUnit (float v) noexcept { return v - std::floor (v); }

// The remainder in [0, modulus) for a negative value too: ring-buffer indices counted back from a head.
template <typename Integer>
constexpr Integer positiveModulo (Integer value, Integer modulus) noexcept
{
    const Integer r = value % modulus;
    return r < 0 ? r + modulus : r;
}
