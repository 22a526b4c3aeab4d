// The echo taps and the phase mirror: copies of a magnet's displacement from elsewhere in the cycle.

#include "engine/MagnetEngine.h"
#include "engine/BufferOscillator.h"
#include "engine/EngineConstants.h"
#include "engine/WarpLUT.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Leaves in echo the table rows that applyEchoTaps reads, so it has to run after the view's warp
// or centre changes and before the taps.
void MagnetEngine::prepareEchoRows() noexcept
{
    // The rows follow two knobs that seldom move: worked out again only after one did.
    const uint64_t key = (uint64_t) std::bit_cast<uint32_t> (view.warpX) << 32 | std::bit_cast<uint32_t> (view.centerX);
    // Both knobs at zero make a key of 0, which is as real as any other, so a separate flag tells
    // whether rows were ever worked out.
    if (echoRowsKnown && key == echoRowsKey)
        return;
    echo.warpRow = WarpLUT::rowFor (view.warpX);
    echo.centerRow = WarpLUT::rowFor (view.centerX);
    echoRowsKey = key;
    echoRowsKnown = true;
}

// Gives what the magnet adds at position u, either computed afresh or read between two points of
// its recorded cycle.
float MagnetEngine::displacementAt (const MagnetSample& s, float u) const noexcept
{
    if (echo.phaseDelayFull)
        return freshDisplacementAt (s, u);

    // What the magnet did when the cycle last passed this position.
    const int length = cycleLength;
    // The product can round up to the length itself, or be NaN. The negated test catches both and
    // reads from the start.
    float position = wrapTap (u) * (float) length;
    if (! (position < (float) length))
        position = 0.0f;
    const int j = (int) position;
    // The cycle is a ring: with a length of 4, position 3.5 lies halfway between the last point
    // and the first.
    const int j1 = j + 1 < length ? j + 1 : 0;
    const float* recorded = magnetCycles[(size_t) s.magnet].data();
    return recorded[j] + (position - (float) j) * (recorded[j1] - recorded[j]);
}

float MagnetEngine::freshDisplacementAt (const MagnetSample& s, float u) const noexcept
{
    // Computed afresh from the oscillator's table at that position.
    const float w = wrapTap (u);
    // The oscillator's phase offset shifts only the table read. The magnet below is still measured
    // from w, the position in the cycle. Taking off the floor also folds negative sums, so -0.25
    // becomes 0.75.
    double tablePosition = (double) w + (double) oscillator->phaseOffset;
    tablePosition -= std::floor (tablePosition);
    tablePosition *= (double) BufferOscillator::tableSize;
    if (! (tablePosition >= 0.0 && tablePosition < (double) BufferOscillator::tableSize))
        tablePosition = 0.0;
    const int j = (int) tablePosition;
    const int j1 = (j + 1) % BufferOscillator::tableSize;
    const float a = oscillator->tableValue (j);
    const float base = a + (float) (tablePosition - (double) j) * (oscillator->tableValue (j1) - a);
    return computeMagnetDisp (s.magnet, w, base, s.xc, s.r, s.level, s.force, echo.absolute, echo.hardWall,
                              echo.sameForm, s.exactShape);
}

void MagnetEngine::applyPhaseMirror (const MagnetSample& s, float& sample) noexcept
{
    const auto& b = blocks[(size_t) s.magnet];
    const float phase = b.shaping.phase;
    const float amount = std::abs (phase);
    // An active phase entry passes even at zero, where the mix is 0 and the sample stays as it
    // was.
    if (! (amount > offThreshold) && (b.activeMask & (1u << pPhase)) == 0)
        return;

    ++probe.hits.mirror;
    // Up to half way the mix rises at full spread; past it the mix stays full while the spread
    // closes. An amount of 0.25 gives mix 0.5 and spread 1, and 0.75 gives mix 1 and spread 0.5.
    // At 1 the reflection is about the magnet itself.
    const float mix = std::min (2.0f * amount, 1.0f);
    const float spread = amount <= 0.5f ? 1.0f : 2.0f - 2.0f * amount;
    float offset = 2.0f * s.r * spread;
    if (phase <= 0.0f)
        offset = -offset;
    // p reflected about a point half the offset beside the magnet.
    const float u = wrapTap (2.0f * (s.x + offset) - (offset + s.p));
    sample -= mix * displacementAt (s, u);
}

// Carries the sample's position into the warped, centred and zoomed view, steps along it there,
// and carries each tap back to the cycle to read the displacement. Even spacing in the view can
// thus be uneven in the cycle.
void MagnetEngine::applyEchoTaps (const MagnetSample& s, float& sample) noexcept
{
    const auto& b = blocks[(size_t) s.magnet];
    const float dly = b.delay;
    const float fb = b.feedback;
    const bool entriesMove = (b.activeMask & ((1u << pDelay) | (1u << pFeedback))) != 0;
    if (! ((std::abs (fb) >= offThreshold && std::abs (dly) > offThreshold) || entriesMove))
        return;

    ++probe.hits.delayEnter;
    // The delay measured against half the radius, then squared: delay 0.05 at radius 0.2 gives 0.5
    // and a depth of 0.25, if the floor is no higher than 0.1.
    const float a = std::min (std::abs (dly) / std::max (b.radius * 0.5f, minimumEchoDepthRadius), 1.0f);
    const float depth = a * a;
    if (depth == 0.0f || ! (std::abs (fb) >= offThreshold))
        return;

    // Taps carry the magnet's mirror and spread further while it is on.
    float spacing = echoSpacing * std::abs (dly);
    const float phase = b.shaping.phase;
    const float phaseAmount = std::abs (phase);
    float mirrorMix = 0.0f, mirrorOffset = 0.0f;
    if (phaseAmount > offThreshold)
    {
        mirrorMix = std::min (2.0f * phaseAmount, 1.0f);
        const float spread = phaseAmount <= 0.5f ? 1.0f : 2.0f - 2.0f * phaseAmount;
        mirrorOffset = 2.0f * s.r * spread;
        if (phase <= 0.0f)
            mirrorOffset = -mirrorOffset;
        // At most doubles the spacing, at a phase amount of 0.5.
        spacing *= 1.0f + spread * mirrorMix;
    }

    // Positive feedback alternates the sign: 0.5 gives gains of -0.5, 0.25, -0.125.
    const float ratio = -fb;
    float loopGain = echo.feedbackLoop ? ratio : 0.0f;

    const bool warping = std::abs (warpPower - 1.0f) > unityBand;
    const bool centring = std::abs (view.centerX) > offThreshold;
    const bool zooming = std::abs (zoomReciprocal - 1.0f) > unityBand;
    const auto& tables = WarpLUT::tables();

    float v = s.p;
    if (warping)
    {
        v = WarpLUT::read (tables.warpTable, echo.warpRow, v);
        ++probe.hits.warp;
    }
    if (centring)
        v = WarpLUT::read (tables.centerTable, echo.centerRow, v);
    if (zooming)
        v = 0.5f - zoomReciprocal * 0.5f + zoomReciprocal * v;
    // A positive delay copies from earlier in the cycle.
    const float step = dly >= 0.0f ? -spacing : spacing;

    for (int h = 1; h <= maxEchoTaps; ++h)
    {
        float gain;
        if (echo.feedbackLoop)
        {
            if (! (std::abs (loopGain) >= loopGainFloor))
                break;
            gain = loopGain;
            loopGain *= ratio;
        }
        else
        {
            // Without the loop the gain falls as 1/h under a cap: feedback 0.5 gives 3.5/h, so
            // three full taps, then 0.875. Odd taps are negative for positive feedback, as in the
            // loop.
            gain = std::min (7.0f * std::abs (fb) / (float) h, 1.0f);
            if (fb > 0.0f && (h & 1) != 0)
                gain = -gain;
        }

        float position = v + (float) h * step;
        // Skips rather than stops, because zooming can put v outside the range and later taps may
        // step into it. A skipped tap has already used its loop gain.
        if (echo.hardWall && (position < 0.0f || position > 1.0f))
            continue;
        position = wrapTap (position);

        // The inverses run in reverse order: zoom, centre, warp.
        if (zooming)
            position = (zoomReciprocal * 0.5f + position - 0.5f) / zoomReciprocal;
        if (centring)
            position = WarpLUT::read (tables.uncenterTable, echo.centerRow, position);
        if (warping)
        {
            position = WarpLUT::read (tables.unwarpTable, echo.warpRow, position);
            ++probe.hits.unwarp;
        }

        ++probe.hits.taps;
        float tap = displacementAt (s, position);
        if (mirrorMix > offThreshold && phaseAmount >= offThreshold)
            tap -= mirrorMix * displacementAt (s, position + mirrorOffset);

        // Echoes fill only the headroom left below full scale.
        const float contribution = depth * gain * tap;
        // A sample at 0.8 takes a fifth of the contribution, and one at or past full scale takes
        // none. Each tap sees the sum left by those before it.
        if (std::abs (contribution) > echoContributionFloor)
            sample += contribution * std::max (1.0f - std::abs (sample), 0.0f);
    }
}

