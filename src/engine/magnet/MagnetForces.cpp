// The engine's single-sample forms of the magnets, for the echo taps that look afresh, the layer
// sources and the sub oscillator.

#include "engine/MagnetEngine.h"
#include "engine/EngineConstants.h"
#include "engine/MagnetEffects.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <cmath>

// Writes the reach to tOut before testing it, so the caller has it even when the magnet is too far
// away. The negated test returns the base unchanged for a NaN reach as well.
float MagnetEngine::evaluateForce (int magnet, const Shaping& s, float q, float xc, float r, float level, float force,
                                   float absolute, float base, bool hardWall, bool sameForm, bool exact,
                                   float& tOut) const noexcept
{
    const float t = reachOf (q, xc, r, hardWall);
    tOut = t;
    if (! (t < 1.0f))
        return base;
    return shapedSample (magnet, s, q, xc, r, t, level, force, absolute, base, sameForm, exact);
}

// Returns the change to the base, not the new sample. Position, radius, level and force come from
// the caller, while the shaping comes from the magnet's record.
float MagnetEngine::computeMagnetDisp (int magnet, float phase, float base, float x, float radius, float level,
                                       float force, float absolute, bool hardWall, bool sameForm,
                                       bool exactShape) const noexcept
{
    // The negated comparisons also turn away a NaN radius or force, so a zero displacement comes
    // back instead of a NaN.
    if (magnets == nullptr || magnet < 0 || magnet >= numMagnets || ! magnets[magnet].exists
        || ! (radius > minimumEvaluatedRadius) || ! (std::abs (force) >= offThreshold))
        return 0.0f;

    const auto& record = magnets[magnet];
    Shaping s;
    s.polarity = record.polarity;
    s.shape = record.shape;
    s.resolution = record.resolution;
    s.phase = record.phase;
    s.unfold = record.unfold;
    s.bend = record.bend;

    float t = 0.0f;
    return evaluateForce (magnet, s, phase, x, radius, level, force, absolute, base, hardWall, sameForm, exactShape, t)
           - base;
}

// Applies the magnets one after another, each pulling the result of those before it, so their
// order matters.
float MagnetEngine::applySampleForce (float sample, float phase, bool wrap) const noexcept
{
    if (magnets == nullptr)
        return sample;

    float zf = 1.0f, c = 0.0f;
    if (paramCache != nullptr)
    {
        if (magCenterEntry != nullptr)
            c = magCenterEntry->heldToKnob (magCenterEntry->value);
        if (magZoomEntry != nullptr)
            zf = magnetZoomFactor (magZoomEntry->value);
    }

    float y = sample;
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        const float force = record.force;
        if (! record.exists || record.muted || ! (std::abs (force) >= offThreshold))
            continue;

        float x = record.x;
        const float radius = record.radius;
        float r = radius;
        if (paramCache != nullptr)
        {
            // A positive centre draws magnets to the middle: x 0.2 at 0.5 becomes 0.35. A negative
            // one pushes them outwards at twice the rate: 0.2 at -0.25 becomes 0.05, held within
            // the cycle.
            if (std::abs (c) > offThreshold)
                x = c > 0.0f ? x + (0.5f - x) * c : juce::jlimit (0.0f, 1.0f, x + (x - 0.5f) * (-c) * 2.0f);
            x = zf * (x - 0.5f) + 0.5f;
            // A radius raised to this floor fails the strict test below, so the magnet gets a
            // reach of 999 and is passed over.
            r = std::max (zf * radius, minimumEvaluatedRadius);
        }

        float d = std::abs (phase - x);
        // Takes the shorter way round: phase 0.95 and a magnet at 0.05 are 0.1 apart, not 0.9.
        if (wrap && d > 0.5f)
            d = 1.0f - d;
        const float t = r > minimumEvaluatedRadius ? d / r : 999.0f;
        if (! (t < 1.0f))
            continue;

        Shaping s;
        s.polarity = record.polarity;
        s.shape = record.shape;
        s.resolution = record.resolution;

        float p;
        if (s.polarity >= offThreshold)
        {
            // Moves the profile's centre out to half the polarity. Dividing by the longer side
            // keeps the argument within 0 to 1: polarity 0.4 puts the centre at 0.2, and a reach
            // of 1 gives 0.8 / 0.8 = 1.
            const float k = s.polarity * 0.5f;
            p = profile (std::abs (t - k) / std::max (k, 1.0f - k), s.shape);
        }
        else
        {
            p = profile (t, s.shape);
        }

        // The reduced form: the profile and its steps, without unfolding or the phase blend.
        const float v = magnetShaping::steppedPull (s, p, t, force, false);

        const float level = levelFor (record.y, record.openDU);
        // Goes the fraction v of the way to the level: 0.2 with v 0.5 and level 1 becomes 0.6.
        y = y + v * (level - y);

        const float amount = (paramCache != nullptr && magnetEntries[(size_t) m][pFx] != nullptr)
                                 ? magnetEntries[(size_t) m][pFx]->value.load()
                                 : fxFallback[(size_t) m];
        // The effect works on the pulled sample and is given the magnet's own radius, before zoom.
        y = MagnetEffects::applyReduced (record.fxType, effectInput (amount, t, radius, y, phase));
    }
    return y;
}

//==============================================================================
