#include "engine/Filter.h"

#include <numbers>

void Filter::setSampleRate (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;

    // Coefficients computed for the old rate would put the cutoff elsewhere; force a recompute
    // even when the cutoff itself does not change.
    cachedCutoff = -1.0;
}

void Filter::reset() noexcept
{
    ic1 = ic2 = ic3 = ic4 = 0.0;
}

void Filter::updateCoefficients (double cutoff) noexcept
{
    cachedCutoff = cutoff;
    const double t = std::tan (std::numbers::pi * cutoff / sampleRate);

    double g = t * weight1;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;

    // Without a second stage its weight is 0 and so is g: the same figures, without a division.
    if (weight2 == 0.0f)
    {
        b1 = 1.0;
        b2 = b3 = 0.0;
    }
    else
    {
        g = t * weight2;
        b1 = 1.0 / (1.0 + g * (g + k));
        b2 = g * b1;
        b3 = g * b2;
    }

    ++coefficientUpdates;
}
