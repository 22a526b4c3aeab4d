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

void Filter::coefficientsOfTan (double t) noexcept
{
    stageCoefficients (t, weight1, k, a1, a2, a3);

    // Without a second stage its weight is 0 and so is g: the same figures, without a division.
    if (weight2 == 0.0f)
    {
        b1 = 1.0;
        b2 = b3 = 0.0;
    }
    else
    {
        stageCoefficients (t, weight2, k, b1, b2, b3);
    }
}

void Filter::updateCoefficients (double cutoff) noexcept
{
    cachedCutoff = cutoff;
    cachedTan = std::tan (std::numbers::pi * cutoff / sampleRate);
    coefficientsOfTan (cachedTan);
    ++coefficientUpdates;
}
