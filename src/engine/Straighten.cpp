/*
 * Finds the active magnets on either side of a phase, the cycle treated as a loop, and mixes the
 * sample with the line between them. The amount's size is the mix and its sign picks the line's
 * shape.
 */
#include "engine/Straighten.h"
#include "engine/FastMath.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float noPointLeft = -999.0f;
constexpr float noPointRight = 999.0f;
} // namespace

float Straighten::apply (float sample, float phase, float amount, const MagnetData* magnets, int count) noexcept
{
    const float strength = std::abs (amount);
    if (strength < offThreshold)
        return sample;
    if (count < 1 || magnets == nullptr)
        return (1.0f - strength) * sample;

    // The nearest points on either side, each magnet seen also one cycle to the left and right.
    float xl = noPointLeft, vl = 0.0f, xr = noPointRight, vr = 0.0f;
    bool anyPoint = false;
    for (int k = 0, n = std::min (count, maxMagnets); k < n; ++k)
    {
        const auto& m = magnets[k];
        // The force test is negated so that a NaN force is skipped too.
        if (! m.exists || m.muted || ! (m.force >= offThreshold))
            continue;
        anyPoint = true;
        const float x = m.x;
        const float v = 1.0f - 2.0f * m.y;
        for (const float candidate : { x, x - 1.0f })
            if (candidate <= phase && candidate > xl)
            {
                xl = candidate;
                vl = v;
            }
        for (const float candidate : { x, x + 1.0f })
            if (candidate >= phase && candidate < xr)
            {
                xr = candidate;
                vr = v;
            }
    }
    if (! anyPoint)
        return (1.0f - strength) * sample;

    // Magnets at 0.25 and 0.75 with phase 0.9 give xl 0.75, xr 1.25 and t 0.3. Exactly on a point
    // xl equals xr, and dividing would give 0/0.
    const float t = xr > xl ? (phase - xl) / (xr - xl) : 0.5f;
    const float line = vl + t * (vr - vl);
    if (amount > 0.0f)
        return sample * (1.0f - amount) + line * amount;
    // Amount is -strength here. With vl 0 and vr 1, the arch at t 0.5 lifts the line from 0.5 to
    // 1.
    return sample * (1.0f + amount) - amount * (line + FastMath::sin (t * std::numbers::pi_v<float>) * (vr - vl) * 0.5f);
}
