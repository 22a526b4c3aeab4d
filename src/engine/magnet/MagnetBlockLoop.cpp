// The block form of the magnet loop: each magnet over the whole call, for blocks in which nothing
// moves per sample.

#include "engine/MagnetEngine.h"
#include "engine/CpuFeatures.h"
#include "engine/EngineConstants.h"
#include "engine/MagnetEffects.h"
#include "engine/Wrap.h"
#include "engine/magnet/MagnetKernels.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The general form of one magnet over the call: its positions and levels as rows, then the shaping.
// Kept out of shapeByMagnet so that the common magnet there runs without this form's set-up.
int MagnetEngine::shapeMagnetRows (int m, int n, const LoopSettings& loop, const MagnetRun& pass,
                                                     float r, bool plain) noexcept
{
    auto& sc = scratch;
    auto& b = blocks[(size_t) m];
    const float force = b.force;
    const bool exact = (b.activeMask & (1u << pShape)) != 0;
    const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
    const float* table = shapeTables[(size_t) m].data();
    const int firstTracked = pass.firstTracked, endTracked = pass.endTracked;
    const bool shifted = pass.shifted, centring = pass.centring, zooming = pass.zooming;
    const float g = pass.g, zf = loop.zoomFactor;
    const float* q = pass.q;
    const float* in = pass.in;
    float* sum = sc.displacement.data();
    float* x = sc.position.data();
    float* level = sc.level.data();
    float* t = sc.reach.data();
    float* moved = sc.moved.data();
    int inReach = 0;

    // Positions, each step a pass of its own so that every pass stays a plain vector loop.
    if (b.numSlots > 0)
    {
        std::fill_n (x, n, b.x);
        if (loop.xTrack != nullptr)
            std::copy (loop.xTrack + (size_t) m * trackLength + (size_t) (subBlockOffset + firstTracked),
                       loop.xTrack + (size_t) m * trackLength + (size_t) (subBlockOffset + endTracked),
                       x + firstTracked);
        for (int i = 0; i < n; ++i)
            x[i] = juce::jlimit (0.0f, 1.0f, x[i] + slotSum (b, subBlockOffset + i, false));
    }
    else
    {
        const float steady = juce::jlimit (0.0f, 1.0f, b.x);
        if (loop.xTrack != nullptr)
        {
            const float* track = loop.xTrack + (size_t) m * trackLength + (size_t) subBlockOffset;
            std::fill_n (x, firstTracked, steady);
            for (int i = firstTracked; i < endTracked; ++i)
                x[i] = juce::jlimit (0.0f, 1.0f, track[i]);
            std::fill (x + endTracked, x + n, steady);
        }
        else
        {
            std::fill_n (x, n, steady);
        }
    }
    if (shifted)
        for (int i = 0; i < n; ++i)
            x[i] = wrapUnit (x[i] - g);

    if (loop.yTrack != nullptr)
    {
        // Without slots the track is read as it is: a zero's sign is all that adding 0 could change.
        const float* track = loop.yTrack + (size_t) m * trackLength + (size_t) subBlockOffset;
        std::fill_n (level, firstTracked, b.level);
        std::copy (track + firstTracked, track + endTracked, level + firstTracked);
        std::fill (level + endTracked, level + n, b.level);
        if (b.numSlots > 0)
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] += slotSum (b, subBlockOffset + i, true);
        if (b.openDU)
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] = levelFor (juce::jlimit (0.0f, 1.0f, level[i]), true);
        else
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] = levelFor (juce::jlimit (0.0f, 1.0f, level[i]), false);
    }
    else
    {
        std::fill_n (level, n, b.level);
    }

    if (centring)
        for (int i = 0; i < n; ++i)
            x[i] = centredPosition (x[i], loop.magCenter);
    if (zooming)
        for (int i = 0; i < n; ++i)
            x[i] = zf * (x[i] - 0.5f) + 0.5f;

    if (r > minimumEvaluatedRadius)
    {
        probe.hits.force += n;
        if (plain)
        {
            return plainShaping::shape ({ q, x, level, in, t, moved, sum, n, r, loop.hardWall, table, force, loop.absolute },
                                        false, cpuHasAvx2);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                t[i] = reachOf (q[i], x[i], r, loop.hardWall);

            // Only the samples within reach are shaped; elsewhere the magnet leaves the sample alone.
            for (int i = 0; i < n; ++i)
            {
                float d = 0.0f;
                if (t[i] < 1.0f)
                {
                    ++inReach;
                    float sample = shapedSample (m, b.shaping, q[i], x[i], r, t[i], level[i], force,
                                                 loop.absolute, in[i], loop.sameForm, exact);
                    if (effect)
                        sample = applyEffect (m, b.fx, t[i], r, sample, sc.phase[(size_t) i]);
                    d = sample - in[i];
                }
                moved[i] = d;
            }
        }
    }
    else
    {
        std::fill_n (moved, n, 0.0f);
    }

    for (int i = 0; i < n; ++i)
        sum[i] += moved[i];
    return inReach;
}

// The phase of every sample, its place in the view and in the cycle.
[[gnu::always_inline]] inline void MagnetEngine::fillPhases (int n, const LoopSettings& loop) noexcept
{
    auto& sc = scratch;
    const int length = loop.length;
    double phase = loop.startPhase;
    if (loop.inc > 0.0 && loop.inc < 1.0 && phase >= 0.0 && phase < 1.0)
    {
        // Forwards by less than a cycle from within one: the sum stays below 2, so wrapping is one subtraction.
        // The running sum alone, then the conversions in a pass that vectorises.
        double exact[scratchLength];
        for (int i = 0; i < n; ++i)
        {
            exact[i] = phase;
            phase += loop.inc;
            phase = phase >= 1.0 ? phase - 1.0 : phase;
        }
        for (int i = 0; i < n; ++i)
        {
            sc.phase[(size_t) i] = (float) exact[i];
            sc.captureIndex[(size_t) i] = std::min ((int) ((double) length * exact[i]), length - 1);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            sc.phase[(size_t) i] = (float) phase;
            sc.captureIndex[(size_t) i] = std::min ((int) ((double) length * phase), length - 1);
            advancePhase (phase, loop.inc);
        }
    }
    sc.captureStart = loop.startPhase;
    sc.captureInc = loop.inc;
    sc.captureCount = n;
    sc.captureLength = length;
    if (loop.viewActive)
        for (int i = 0; i < n; ++i)
            sc.viewPhase[(size_t) i] = warpPhaseInline (sc.phase[(size_t) i], view.centerX, zoomReciprocal, warpPower,
                                                        zoomOut, true);
    if (! echo.phaseDelayFull)
        for (int i = 0; i < n; ++i)
            sc.cycleIndex[(size_t) i] = cycleIndex (sc.phase[(size_t) i], length);
}

// Whether a magnet shapes plainly at its own radius, worked out once per set-up and same form.
[[gnu::always_inline]] inline bool MagnetEngine::plainAtItsRadius (int m, const LoopSettings& loop) const noexcept
{
    const uint32_t bit = 1u << m;
    if ((loop.plainKnown & bit) == 0)
    {
        const auto& b = blocks[(size_t) m];
        const bool exact = (b.activeMask & (1u << pShape)) != 0;
        const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
        const bool plain = ! exact && ! effect && isPlain (b.shaping, b.radius, loop.sameForm)
                           && b.radius > minimumEvaluatedRadius;
        loop.plainMagnets = plain ? loop.plainMagnets | bit : loop.plainMagnets & ~bit;
        loop.plainKnown |= bit;
    }
    return (loop.plainMagnets & bit) != 0;
}

// What follows a magnet's shaping: the counts, its cycle row and its group's row.
// A plain magnet leaves the bend and effect counts as they are: its settings hold both within offThreshold.
[[gnu::always_inline]] inline void MagnetEngine::recordMagnetRows (int m, int n, float r, bool countsHits, int inReach) noexcept
{
    static_assert (MagnetEffects::minimumAmount <= offThreshold);
    const auto& sc = scratch;
    const float* moved = sc.moved.data();
    const auto& b = blocks[(size_t) m];
    if (r > minimumEvaluatedRadius)
    {
        if (countsHits)
        {
            probe.hits.bend += std::abs (b.shaping.bend) > offThreshold ? inReach : 0;
            probe.hits.fx += std::abs (b.fx) > offThreshold ? inReach : 0;
        }
        // An awake effect amount is read once per sample within reach.
        if ((b.activeMask & (1u << pFx)) != 0 && magnetEntries[(size_t) m][pFx] != nullptr)
            magnetEntries[(size_t) m][pFx]->countHeldReads (inReach);
    }

    // The cycle row is read only by echoes and mirrors that look back instead of afresh.
    if (! echo.phaseDelayFull)
    {
        float* row = magnetCycles[(size_t) m].data();
        zeroCycleSamples[(size_t) m] = 0;
        for (int i = 0; i < n; ++i)
            row[sc.cycleIndex[(size_t) i]] = moved[i];
    }
    if (hasGroupedMagnets)
    {
        float* groupRowData = groupBuffers[(size_t) groupRow (b.group)].data();
        for (int i = 0, end = std::min (n, groupBufferLength); i < end; ++i)
            groupRowData[i] += moved[i];
    }
}

// The input as the magnets take it, and the sum of displacements at 0.
[[gnu::always_inline]] inline void MagnetEngine::takeBlockInput (const float* buffer, int n, const LoopSettings& loop) noexcept
{
    auto& sc = scratch;
    if (loop.noiseBefore)
    {
        for (int i = 0; i < n; ++i)
            sc.input[(size_t) i] = takeInput (buffer[i], sc.phase[(size_t) i], loop);
        std::fill_n (sc.displacement.begin(), n, 0.0f);
        return;
    }
    // takeInput without the noise, kept in line.
    blockEdges::takeFinite (buffer, sc.input.data(), sc.displacement.data(), n, cpuHasAvx2);
    if (probe.hits.summed)
        for (int i = 0; i < n; ++i)
            probe.hits.inputSum += sc.input[(size_t) i];
}

// The sample loop turned around: each magnet over the whole call. The common magnet (plain, from the
// display engine's tracks as they are) runs the plain kernel on the tracks; any other takes its rows.
void MagnetEngine::shapeByMagnet (float* buffer, int n, const LoopSettings& loop) noexcept
{
    auto& sc = scratch;
    fillPhases (n, loop);
    if (loop.hasCache && loop.numTaking > 0)
        phaseOffset = loop.steadyPhaseOffset;
    if (loop.plainSameForm != loop.sameForm)
    {
        loop.plainKnown = 0;
        loop.plainSameForm = loop.sameForm;
    }

    MagnetRun pass;
    pass.q = loop.viewActive ? sc.viewPhase.data() : sc.phase.data();
    pass.in = sc.input.data();
    pass.g = loop.hasCache ? loop.steadyPhaseOffset : 0.0f;
    pass.shifted = std::abs (pass.g) > unityBand;
    pass.centring = std::abs (loop.magCenter) > offThreshold;
    pass.zooming = std::abs (loop.zoomFactor - 1.0f) > offThreshold;
    // The positions that follow the display engine's tracks.
    pass.firstTracked = juce::jlimit (0, n, -subBlockOffset);
    pass.endTracked = juce::jlimit (pass.firstTracked, n, trackLength - subBlockOffset);
    // The common magnet reads the whole tracks as they are: the call lies within them (n > 0).
    const bool tracksWhole = loop.xTrack != nullptr && loop.yTrack != nullptr && subBlockOffset >= 0
                             && trackLength - subBlockOffset >= n && ! pass.shifted && ! pass.centring
                             && ! pass.zooming;

    takeBlockInput (buffer, n, loop);
    for (int k = 0; k < loop.numTaking; ++k)
    {
        const int m = loop.order[k];
        auto& b = blocks[(size_t) m];
        const float force = b.force;
        if (! (std::abs (force) >= offThreshold))
            continue;

        const bool exact = (b.activeMask & (1u << pShape)) != 0;
        const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
        const float r = pass.zooming ? loop.zoomFactor * b.radius : b.radius;
        int inReach = 0;
        bool plain = true;
        if (tracksWhole && b.numSlots == 0 && ! b.openDU && plainAtItsRadius (m, loop) && b.radius > 0.0f)
        {
            probe.hits.force += n;
            const size_t offset = (size_t) m * trackLength + (size_t) subBlockOffset;
            const plainShaping::Run run { pass.q, loop.xTrack + offset, loop.yTrack + offset, pass.in, sc.reach.data(),
                                          sc.moved.data(), sc.displacement.data(), n, r, loop.hardWall,
                                          shapeTables[(size_t) m].data(), force, loop.absolute };
            inReach = plainShaping::shape (run, true, cpuHasAvx2);
        }
        else
        {
            plain = pass.zooming ? ! exact && ! effect && isPlain (b.shaping, r, loop.sameForm)
                                 : plainAtItsRadius (m, loop);
            inReach = shapeMagnetRows (m, n, loop, pass, r, plain);
        }
        recordMagnetRows (m, n, r, ! effect && ! plain, inReach);
    }

    // Without any stage after the magnets nothing reads the sample position on the way.
    const bool nothingAfter = ! hasGroupedMagnets && ! loop.straightening && ! loop.anchorMode && ! loop.noiseAfter
                              && ! loop.verticalOn && ! loop.logZoom && ! probe.laps.on;
    if (nothingAfter)
        addDisplacement (buffer, n);
    else
        finishSamples (buffer, n, pass.q, loop);
}

// The sum of the magnets' displacements added to the input, limited unless the display engine runs.
[[gnu::always_inline]] inline void MagnetEngine::addDisplacement (float* buffer, int n) noexcept
{
    const auto& sc = scratch;
    const float* in = sc.input.data();
    const float* displacement = sc.displacement.data();
    if (probe.hits.summed)
        for (int i = 0; i < n; ++i)
            probe.hits.displacement += std::abs (displacement[i]);
    if (displaySmoothing)
        for (int i = 0; i < n; ++i)
            buffer[i] = in[i] + displacement[i];
    else
        blockEdges::addLimited (in, displacement, buffer, n, outputLimit, cpuHasAvx2);
    if (links.currentSampleOut != nullptr)
        *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, subBlockOffset + n - 1);
}

// The stages after the magnets, sample by sample.
void MagnetEngine::finishSamples (float* buffer, int n, const float* q, const LoopSettings& loop) noexcept
{
    const auto& sc = scratch;
    for (int i = 0; i < n; ++i)
    {
        if (links.currentSampleOut != nullptr)
            *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, subBlockOffset + i);
        buffer[i] = finishSample (sc.input[(size_t) i], sc.displacement[(size_t) i], sc.phase[(size_t) i], q[i], i, loop);
    }
}

