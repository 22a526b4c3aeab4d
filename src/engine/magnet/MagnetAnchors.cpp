// Anchors: anchored magnets pin the waveform to their points, and it runs straight between them.

#include "engine/MagnetEngine.h"
#include "engine/EngineConstants.h"
#include "processor/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
std::atomic<int> anchorLogCounter { 0 };   // shared by every engine: one line per period in all
} // namespace

// Turns the audible magnets into the points and guards that applyAnchors reads, so it has to run
// again after a magnet moves, changes or is muted. A free magnet adds one guard and two points, an
// anchored one a single point, so the points can number twice numMagnets.
void MagnetEngine::prepareAnchors (bool logNeighbours) noexcept
{
    anchors.clear();

    // Distance around the cycle for places in 0..1: 0.98 and 0.03 are 0.05 apart, not 0.95.
    auto wrappedDistance = [] (float a, float b) noexcept
    {
        const float d = std::abs (a - b);
        return std::min (d, 1.0f - d);
    };
    auto isAnchor = [this] (int m) noexcept { return magnets[m].exists && ! magnets[m].muted && magnets[m].anchored; };

    for (int m = 0; m < numMagnets; ++m)
    {
        auto& record = magnets[m];
        if (! record.exists || record.muted)
            continue;

        const float x = record.x;
        if (! record.anchored)
        {
            // The waveform runs freely inside a free magnet's radius and returns to 0 at its edges.
            const float r = record.radius;
            anchors.guards[(size_t) anchors.numGuards++] = { x, r };
            anchors.points[(size_t) anchors.numPoints++] = { x - r, 0.0f, record.group };
            anchors.points[(size_t) anchors.numPoints++] = { x + r, 0.0f, record.group };
            continue;
        }

        // The first anchor by index that is near enough, not the nearest; further neighbours are
        // ignored.
        int partner = -1;
        for (int j = 0; j < numMagnets && partner < 0; ++j)
            if (j != m && isAnchor (j) && wrappedDistance (x, magnets[j].x) < anchorNearDistance)
                partner = j;

        float xa = x;
        if (partner < 0)
        {
            // Remembered only while no other anchor is near, so both places stay frozen during an
            // overlap and the choice of who yields does not flip as the two move.
            record.anchorLastX = x;
            if (magnets != links.magnets)
                links.magnets[m].anchorLastX = x;
        }
        else
        {
            // Two anchors on one spot: the one last seen nearer the middle steps aside towards it.
            const float lastX = record.anchorLastX;
            const float partnerLastX = magnets[partner].anchorLastX;
            // Distance from the cycle's nearer edge, larger towards the middle: 0.4 gives 0.4, 0.8
            // gives 0.2.
            const float em = std::min (lastX, 1.0f - lastX);
            const float ej = std::min (partnerLastX, 1.0f - partnerLastX);
            // Within the margin the two count as level, and the one held by the mouse yields; if
            // both or neither are held, neither moves.
            const bool yields = em > ej + anchorYieldMargin
                                || (std::abs (em - ej) <= anchorYieldMargin && record.heldByMouse
                                    && ! magnets[partner].heldByMouse);
            const bool atLeft = x < 0.5f;
            if (yields)
                xa = atLeft ? x + anchorStepAside : x - anchorStepAside;

            // The counter comes last, so it advances only for lines that would otherwise be
            // logged.
            if (logNeighbours && DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants ("wf")
                && anchorLogCounter.fetch_add (1, std::memory_order_relaxed) % anchorLogPeriod == 0)
                DebugLog::log ("wf", "ANC m=" + juce::String (m) + " x=" + juce::String (x, 4)
                                         + " lastX=" + juce::String (lastX, 4)
                                         + " partLastX=" + juce::String (partnerLastX, 4)
                                         + " atLeft=" + juce::String (atLeft ? 1 : 0)
                                         + " fromInside=" + juce::String (yields ? 1 : 0)
                                         + " ptX=" + juce::String (xa, 4)
                                         + " amp=" + juce::String (1.0f - 2.0f * record.y, 4));
        }
        // The step aside shifts only this point; record.x stays. A y of 0 becomes 1, 0.5 becomes 0
        // and 1 becomes -1.
        anchors.points[(size_t) anchors.numPoints++] = { xa, 1.0f - 2.0f * record.y, record.group };
    }
}

bool MagnetEngine::AnchorSet::guarded (float q) const noexcept
{
    // The comparison is strict, so a sample exactly on a free magnet's edge is still interpolated.
    for (int k = 0; k < numGuards; ++k)
    {
        const float d = std::abs (q - guards[(size_t) k].x);
        if (std::min (d, 1.0f - d) < guards[(size_t) k].radius)
            return true;
    }
    return false;
}

float MagnetEngine::AnchorSet::interpolate (float sample, float q, int& behind, int& ahead) const noexcept
{
    behind = ahead = -1;
    // A lone point holds the whole cycle at its value; with none the sample passes through and
    // both indices stay -1.
    if (numPoints == 1)
    {
        behind = ahead = 0;
        return points[0].value;
    }
    if (numPoints < 2)
        return sample;

    float bestBehind = std::numeric_limits<float>::max(), bestAhead = bestBehind;
    // Finds the nearest point each way round the cycle. With points at 0.2 and 0.8, q = 0.9 has
    // 0.8 behind by 0.1 and 0.2 ahead by 0.3, so t is 0.25.
    for (int k = 0; k < numPoints; ++k)
    {
        float db = q - points[(size_t) k].x;
        if (db < 0.0f)
            db += 1.0f;
        if (db < bestBehind)
        {
            bestBehind = db;
            behind = k;
        }
        float da = points[(size_t) k].x - q;
        if (da < 0.0f)
            da += 1.0f;
        if (da < bestAhead)
        {
            bestAhead = da;
            ahead = k;
        }
    }
    const float span = bestBehind + bestAhead;
    // On a point both distances are 0; the halfway value avoids dividing by zero.
    const float t = span <= offThreshold ? 0.5f : bestBehind / span;
    const float from = points[(size_t) behind].value;
    return from + (points[(size_t) ahead].value - from) * t;
}

float MagnetEngine::applyAnchors (float sample, float q, int i) noexcept
{
    if (anchors.guarded (q))
        return sample;

    int left = -1, right = -1;
    sample = anchors.interpolate (sample, q, left, right);

    if (hasGroupedMagnets && i < groupBufferLength)
    {
        // Both neighbours must share group 0 or 1 to claim its row; mixed groups or a missing
        // point go to row 2.
        const int gl = left >= 0 ? anchors.points[(size_t) left].group : -1;
        const int gr = right >= 0 ? anchors.points[(size_t) right].group : -1;
        const int target = (gl == 0 && gr == 0) ? 0 : ((gl == 1 && gr == 1) ? 1 : 2);
        // The pinned value replaces what the magnets added here, so the rows still sum to the
        // sample.
        for (auto& g : groupBuffers)
            g[(size_t) i] = 0.0f;
        groupBuffers[(size_t) target][(size_t) i] = sample;
    }
    return sample;
}
