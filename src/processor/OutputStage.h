#pragma once

#include <bit>
#include <cstdint>
#include "engine/ZeroBits.h"

// The last steps of every block: the gain ramp and the DC blocker.
namespace OutputStage
{
inline constexpr float dcPole = 0.9993f;

// Ramps linearly from the previous block's gain towards this block's, so that
// automation never clicks: sample k is scaled by from + k (to - from) / n.
inline void applyGainRamp (float* data, int numSamples, float from, float to) noexcept
{
    if (numSamples <= 0)
        return;
    const float step = (to - from) / (float) numSamples;
    for (int k = 0; k < numSamples; ++k)
        data[k] *= from + (float) k * step;
}

// Whether a ramp between the two gains leaves silence (+0.0) as it is: both finite and
// not negative, so every factor is too.
inline bool rampKeepsSilence (float from, float to) noexcept
{
    constexpr uint32_t infinityBits = 0x7f800000u;   // every finite non-negative float lies below
    return std::bit_cast<uint32_t> (from) < infinityBits && std::bit_cast<uint32_t> (to) < infinityBits;
}

// y = x - x1 + 0.9993 y1 per channel, with the state kept across blocks.
struct DcBlocker
{
    float x1 = 0.0f, y1 = 0.0f;

    bool atRest() const noexcept { return std::bit_cast<uint32_t> (x1) == 0 && std::bit_cast<uint32_t> (y1) == 0; }

    void process (float* data, int numSamples) noexcept
    {
        // Silence (+0.0 throughout) into a blocker at rest leaves both as they are.
        if (atRest() && allPositiveZeros (data, numSamples))
            return;

        for (int k = 0; k < numSamples; ++k)
        {
            const float x = data[k];
            const float y = x - x1 + dcPole * y1;
            x1 = x;
            y1 = y;
            data[k] = y;
        }
    }
};
}
