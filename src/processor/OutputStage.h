#pragma once

#include <bit>
#include <cstdint>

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

// y = x - x1 + 0.9993 y1 per channel, with the state kept across blocks.
struct DcBlocker
{
    float x1 = 0.0f, y1 = 0.0f;

    bool atRest() const noexcept { return std::bit_cast<uint32_t> (x1) == 0 && std::bit_cast<uint32_t> (y1) == 0; }

    void process (float* data, int numSamples) noexcept
    {
        // Silence (+0.0 throughout) into a blocker at rest leaves both as they are.
        if (atRest())
        {
            uint32_t any = 0;
            for (int k = 0; k < numSamples; ++k)
                any |= std::bit_cast<uint32_t> (data[k]);
            if (any == 0)
                return;
        }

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
