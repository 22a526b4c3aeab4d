/*
 * Runs a state-variable filter one sample at a time. Owners' settings become per-stage
 * coefficients in updateCoefficients, and getSample feeds the input through stage one and, when
 * weight2 is large enough, through stage two. Coefficients change only on a recompute, while gain,
 * morph, level and weight2's blend act on the next sample.
 */
#include "engine/SVFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Keeps the integrator states normal while the loop decays into silence.
constexpr double antiDenormal = 1e-18;
constexpr double nanCutoff = 1000.0;
}

double SVFilter::safeCutoff (double hz) noexcept
{
    // NaN fails both comparisons below and would pass through the clamp, so it is caught first.
    if (std::isnan (hz))
        return nanCutoff;
    return hz < minCutoff ? minCutoff : (hz > maxCutoff ? maxCutoff : hz);
}

void SVFilter::Stage::set (double t, double weight, double damping) noexcept
{
    const double g = t * weight;
    k = damping;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

double SVFilter::Stage::step (double x, double& band, double& low, double m) const noexcept
{
    const double e = x - low;
    const double v1 = a1 * band + a2 * e;
    const double v2 = low + a2 * band + a3 * e;
    // Each state becomes twice its midpoint value minus its old value, so v1 and v2 must be
    // computed before either is overwritten.
    band = 2.0 * v1 - band + antiDenormal;
    low = 2.0 * v2 - low + antiDenormal;

    // Both halves give pure v1 at m = 0.5, so a morph sweep has no jump there.
    if (m <= 0.5)
        return v2 * (1.0 - 2.0 * m) + v1 * 2.0 * m;

    const double u = 2.0 * (m - 0.5);
    const double high = x - k * v1 - v2;
    return v1 * (1.0 - u) + high * u;
}

void SVFilter::updateCoefficients() noexcept
{
    // At 32 kHz this holds 20 kHz to 14720 Hz, keeping the tan argument below pi/2.
    const double held = std::min (cutoff, maxCutoffPerRate * sampleRate);
    const double t = std::tan (std::numbers::pi * held / sampleRate);
    const double damping = 1.0 / q;
    stage1.set (t, weight1, damping);
    stage2.set (t, weight2, damping);
}

void SVFilter::setSampleRate (double rate) noexcept
{
    if (rate > 0.0)
        sampleRate = rate;
    updateCoefficients();
}

double SVFilter::getSample (double x) noexcept
{
    if (level < levelThreshold)
        return x;

    const double y1 = stage1.step (gain * x, ic1, ic2, morph);
    if (weight2 <= secondStageThreshold)
        return y1;

    const double y2 = stage2.step (y1, ic4, ic3, morph);
    return y1 * (1.0 - (double) weight2) + y2 * (double) weight2;
}
