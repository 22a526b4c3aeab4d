#pragma once

#include <cmath>
#include <concepts>

// The fractional part of a position or phase: [0, 1) for any finite value, so that it wraps around
// the cycle in both directions.
inline float wrapUnit (float v) noexcept { return v - std::floor (v); }

// A phase stepped by one increment and kept within [0, 1). Only a frequency past the sample
// rate, or a negative one, leaves the cycle by more than one wrap; a phase that is not kept
// there would drift without end and outgrow the indices read from it.
inline void advanceCycle (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0 || phase < 0.0)
        phase -= std::floor (phase);
}

// The remainder in [0, modulus) for a negative value too: ring-buffer indices counted back from a head.
template <std::integral Integer>
constexpr Integer positiveModulo (Integer value, Integer modulus) noexcept
{
    const Integer r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The same for a place in a loop or a phase counted in steps: [0, modulus) for a finite value.
template <std::floating_point Real>
Real positiveModulo (Real value, Real modulus) noexcept
{
    const Real r = std::fmod (value, modulus);
    return r < 0 ? r + modulus : r;
}
