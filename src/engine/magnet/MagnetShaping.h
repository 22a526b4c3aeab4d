#pragma once

#include <algorithm>
#include <cmath>
#include "engine/EngineConstants.h"
#include "engine/FastMath.h"
#include "engine/MagnetEffects.h"

// One magnet's maths, as pure functions. These are the definition: every faster form of the
// engine (the block kernels, the AVX2 kernel) must give the same bits, and the tests hold them
// against these.
namespace magnetShaping
{
inline constexpr int profileTableSize = 256;
inline constexpr float resolutionSteps = 31.0f;
inline constexpr float resolutionEdge = 0.01f;
inline constexpr float boxResolution = 0.99f;
inline constexpr float gateMargin = 0.98f;
inline constexpr float minimumBendRadius = 0.0001f;
inline constexpr float maximumBend = 10.0f;
inline constexpr float minimumBendSample = 0.0001f;

// The shaping settings of one magnet.
struct Shaping
{
    float polarity = 0.0f;
    float shape = 0.0f;
    float resolution = 0.0f;
    float phase = 0.0f;
    float unfold = 0.0f;
    float bend = 0.0f;
};

// The pull's profile over the reach t (0 at the magnet, 1 at its edge): a square fall-off,
// sharpened by a negative shape, widened into a plateau by a positive one.
inline float profile (float t, float shape) noexcept
{
    if (! (t < 1.0f))
        return 0.0f;
    t = std::max (t, 0.0f);
    const float base = (1.0f - t) * (1.0f - t);

    if (std::abs (shape) < offThreshold)
        return base;

    if (shape < 0.0f)
    {
        const float e = 7.0f * std::abs (shape) + 1.0f;
        const int k = (int) e;
        float power = base;
        for (int i = 1; i < k; ++i)
            power *= base;
        return power + (e - (float) k) * (power * base - power);
    }

    const float top = std::min (shape, 0.999f);
    const float u = 1.0f - base;
    return u < top ? 1.0f : 1.0f - (u - top) / (1.0f - top);
}

// The profile read from its table of profileTableSize points, linearly between them.
inline float tableProfile (const float* table, float t) noexcept
{
    if (! (t < 1.0f))
        return 0.0f;
    if (t <= 0.0f)
        return table[0];
    const float index = t * (float) (profileTableSize - 1);
    const int i = (int) index;
    if (i >= profileTableSize - 1)
        return table[profileTableSize - 1];
    return table[i] + (index - (float) i) * (table[i + 1] - table[i]);
}

// The level a magnet pulls towards from its height y (0 top, 1 bottom); open up-down folds it back.
inline float levelFor (float y, bool openDU) noexcept
{
    if (! openDU)
        return 1.0f - 2.0f * y;
    float level = 2.0f - 4.0f * y;
    if (level > 1.0f)
        level = 2.0f - level;
    else if (level < -1.0f)
        level = -2.0f - level;
    return level;
}

// Distance of phase q from a magnet at xc in radii; 1 or more (or NaN) is out of reach.
inline float reachOf (float q, float xc, float r, bool hardWall) noexcept
{
    float d = std::abs (q - xc);
    if (! hardWall && d > 0.5f)
        d = 1.0f - d;
    return d / r;
}

// The pull's strength at profile value p, after the resolution steps and the gate of a negative
// resolution. tp is the reach the profile was read at; `unfold` the unfold setting (0 for none).
inline float steppedPull (const Shaping& s, float p, float tp, float force, bool unfolded) noexcept
{
    if (s.resolution <= resolutionEdge)
    {
        const float v = force * p;
        if (s.resolution < -resolutionEdge
            && ! (std::abs (s.resolution) * std::abs (force) * std::max (s.polarity, 1.0f - s.polarity) * gateMargin
                  <= std::abs (v)))
            return 0.0f;
        return v;
    }
    const float steps = (1.0f - s.resolution) * resolutionSteps + 1.0f;
    p = std::max (std::floor (steps * p + 0.5f) / steps, 1.0f / steps);
    if (unfolded)
    {
        const float soft = std::abs (s.unfold) * s.resolution;
        p = (1.0f - tp) * soft + (1.0f - soft) * p;
    }
    if (s.resolution > boxResolution && s.shape < -offThreshold && tp < std::abs (s.shape))
        p *= tp / std::abs (s.shape);
    return force * p;
}

// Circular bending: the sample is moved along a quarter circle.
inline float bent (float y, float bend) noexcept
{
    const float a = std::abs (y);
    const float e = std::min (a, 1.0f);
    const float h = std::sqrt (2.0f * e - e * e);
    const float amount = std::abs (bend);
    float r2 = amount <= 0.5f ? a + 2.0f * amount * (h - a) : h + (2.0f * amount - 1.0f) * (std::sqrt (2.0f * h - h * h) - h);
    if (bend <= 0.0f)
        r2 = y * y / std::max (r2, minimumBendRadius);
    r2 = std::min (r2, maximumBend);
    if (! std::isfinite (r2))
        r2 = a;
    return y >= 0.0f ? r2 : -r2;
}

// One magnet's new value for the sample `base` at phase q, the magnet at xc with radius r and the
// phase within reach t (< 1): unfolding, the polarity ring, the phase blend, the resolution steps,
// the pull towards `level` (absolute or following the sample) and the bend. The profile comes
// from `table` unless `exact`, when it is worked out from the shape.
[[gnu::always_inline]] inline float shapedSample (const Shaping& s, const float* table, bool exact, float q, float xc, float r, float t,
                           float level, float force, float absolute, float base, bool sameForm) noexcept
{
    auto profileAt = [&] (float u) noexcept { return exact ? profile (u, s.shape) : tableProfile (table, u); };

    float tp = t;
    const bool unfolded = std::abs (s.unfold) > offThreshold;
    if (unfolded)
    {
        float offset = q - xc;
        if (offset > 0.5f)
            offset -= 1.0f;
        else if (offset < -0.5f)
            offset += 1.0f;
        offset = std::clamp (offset / r, -1.0f, 1.0f);
        tp = std::min (std::abs (offset - s.unfold), 1.0f);
    }

    float p;
    if (! sameForm && s.polarity >= offThreshold)
    {
        // The peak sits on a ring at polarity / 2 of the radius.
        const float k = s.polarity * 0.5f;
        const float w = std::max (k, 1.0f - k);
        p = profileAt (std::abs (tp - k) / w);
    }
    else
    {
        p = profileAt (tp);
    }

    const float blend = std::min (2.0f * std::abs (s.phase), 1.0f) * std::min (2.0f * r, 1.0f);
    if (blend > offThreshold)
        p = FastMath::cos (tp * MagnetEffects::halfPi) * blend + (1.0f - blend) * p;

    const float v = steppedPull (s, p, tp, force, unfolded);
    const float y = base + absolute * level * (2.0f * v / std::abs (force) - 1.0f) + (1.0f - absolute) * v * (level - base);
    if (std::abs (s.bend) > offThreshold && std::abs (y) > minimumBendSample)
        return bent (y, s.bend);
    return y;
}

// True where shapedSample reduces to the profile table and the pull towards the level: the form
// the plain kernels compute.
inline bool isPlain (const Shaping& s, float r, bool sameForm) noexcept
{
    // The negations keep a NaN setting on the same side as in shapedSample.
    const float blend = std::min (2.0f * std::abs (s.phase), 1.0f) * std::min (2.0f * r, 1.0f);
    return ! (std::abs (s.unfold) > offThreshold) && (sameForm || ! (s.polarity >= offThreshold)) && ! (blend > offThreshold)
           && s.resolution <= resolutionEdge && ! (s.resolution < -resolutionEdge) && ! (std::abs (s.bend) > offThreshold);
}
} // namespace magnetShaping
