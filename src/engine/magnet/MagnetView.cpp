// The view around the magnets: the horizontal zoom and warp that the oscillator and the magnets
// share, the magnets' own zoom, and the vertical centre, zoom and auto zoom after them.

#include "engine/MagnetEngine.h"
#include "engine/BufferOscillator.h"
#include "engine/EngineConstants.h"
#include "engine/OnePole.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <bit>
#include <cmath>

float MagnetEngine::magnetZoomFactor (float zoom) noexcept
{
    if (zoom > offThreshold)
        return 1.0f + magZoomInSlope * zoom;
    if (zoom < -offThreshold)
        return 1.0f / (1.0f + magZoomOutSlope * std::abs (zoom));
    return 1.0f;
}

void MagnetEngine::setViewConstants (float zoomX, float warpX) noexcept
{
    // The constants depend on these two values only: most calls find them as they were.
    const uint64_t key = (uint64_t) std::bit_cast<uint32_t> (zoomX) << 32 | std::bit_cast<uint32_t> (warpX);
    if (viewConstantsKnown && key == viewConstantsKey)
        return;
    viewConstantsKnown = true;
    viewConstantsKey = key;

    if (zoomX > offThreshold)
    {
        zoomReciprocal = 1.0f / std::exp2 (zoomOctaves * zoomX);
        zoomOut = 0.0f;
    }
    else if (zoomX < -offThreshold)
    {
        zoomReciprocal = 1.0f;
        zoomOut = std::exp2 (zoomOctaves * zoomX);
    }
    else
    {
        zoomReciprocal = 1.0f;
        zoomOut = 0.0f;
    }
    warpPower = std::abs (warpX) > offThreshold ? std::pow (warpBase, warpX) : 1.0f;
}

void MagnetEngine::prepareVerticalTransforms (bool centerYOn, bool autoZoomOn, bool zoomYOn) noexcept
{
    vertical.centerOn = centerYOn;
    vertical.autoZoomOn = autoZoomOn;
    vertical.zoomOn = zoomYOn && ! displaySmoothing;
    // The gain follows a knob that seldom moves: worked out again only after it did.
    if (const uint32_t key = std::bit_cast<uint32_t> (view.zoomY); ! zoomGainKnown || key != zoomGainKey)
    {
        zoomGain = std::exp2 (view.zoomY * log2Of10);
        zoomGainKey = key;
        zoomGainKnown = true;
    }
    vertical.zoomGain = zoomGain;

    if (autoZoomOn && ! displaySmoothing)
    {
        // The display engine measures; every other engine follows what it published.
        autoZoomGain = links.autoZoomGainOut != nullptr ? links.autoZoomGainOut->load() : 1.0f;
        autoZoomOffset = links.autoZoomOffsetOut != nullptr ? links.autoZoomOffsetOut->load() : 0.0f;
    }
}

float MagnetEngine::autoZoomed (float rest, float p) noexcept
{
    if (displaySmoothing)
    {
        if ((double) p < lastPhase)
        {
            // A new cycle: publish the range of the one that ended.
            const float range = rangeMax - rangeMin;
            if (range > offThreshold)
            {
                autoZoomGain = std::min (2.0f / range, maxAutoZoomGain);
                autoZoomOffset = -(rangeMax + rangeMin) / range;
            }
            else
            {
                autoZoomGain = 1.0f;
                autoZoomOffset = 0.0f;
            }
            if (links.autoZoomGainOut != nullptr)
                links.autoZoomGainOut->store (autoZoomGain);
            if (links.autoZoomOffsetOut != nullptr)
                links.autoZoomOffsetOut->store (autoZoomOffset);
            rangeMin = rangeMax = rest;
        }
        lastPhase = (double) p;

        // Only the part of the cycle that the zoomed view shows is measured.
        const float lo = 0.5f - 0.5f * zoomReciprocal;
        const float hi = 0.5f + 0.5f * zoomReciprocal;
        if (lo >= hi || (lo <= p && p <= hi))
        {
            rangeMin = std::min (rangeMin, rest);
            rangeMax = std::max (rangeMax, rest);
        }
    }

    smoothedGain = onePole (smoothedGain, autoZoomGain, autoZoomCoeff);
    smoothedOffset = onePole (smoothedOffset, autoZoomOffset, autoZoomCoeff);
    return smoothedOffset + smoothedGain * rest;
}

float MagnetEngine::centreY (float v, float centerY) noexcept
{
    const float cy = juce::jlimit (-centerYLimit, centerYLimit, centerY);
    return v >= 0.0f ? cy + (1.0f - cy) * v : cy + (1.0f + cy) * v;
}

float MagnetEngine::applyVerticalTransforms (float s, float p, int i) noexcept
{
    const bool split = hasGroupedMagnets && i < groupBufferLength;
    float g0 = 0.0f, g1 = 0.0f;
    if (split)
    {
        g0 = groupBuffers[0][(size_t) i];
        g1 = groupBuffers[1][(size_t) i];
    }
    float rest = s - g0 - g1;

    if (vertical.centerOn)
    {
        if (view.centerYActive)
            view.centerY = centerYEntry->read();
        if (std::abs (view.centerY) > offThreshold)
        {
            rest = centreY (rest, view.centerY);
            if (split)
            {
                g0 = centreY (g0, view.centerY);
                g1 = centreY (g1, view.centerY);
            }
        }
    }

    if (vertical.autoZoomOn)
        rest = autoZoomed (rest, p);

    if (vertical.zoomOn)
    {
        if (view.zoomYActive)
        {
            view.zoomY = zoomYEntry->heldToKnob (zoomYEntry->read());
            vertical.zoomGain = std::exp2 (view.zoomY * log2Of10);
        }
        if (std::abs (view.zoomY) > offThreshold)
        {
            rest *= vertical.zoomGain;
            g0 *= vertical.zoomGain;
            g1 *= vertical.zoomGain;
        }
    }

    if (split)
    {
        groupBuffers[0][(size_t) i] = g0;
        groupBuffers[1][(size_t) i] = g1;
        groupBuffers[2][(size_t) i] = rest;
    }
    s = rest + g0 + g1;

    if (! displaySmoothing)
        s = juce::jlimit (-yLimit, yLimit, s);
    return s;
}

// A sample's phase in the view, with the view entries that move read at the sample.
float MagnetEngine::viewPhase (float p) noexcept
{
    if (view.centerXActive)
        view.centerX = centerXEntry->read();
    if (view.zoomXActive || view.warpXActive)
    {
        if (view.zoomXActive)
            view.zoomX = zoomXEntry->read();
        if (view.warpXActive)
            view.warpX = warpXEntry->read();
        setViewConstants (view.zoomX, view.warpX);
    }
    return warpPhaseInline (p, view.centerX, zoomReciprocal, warpPower, zoomOut, true);
}

// Zoomed out without the repeat, the cycle shows once in the middle: outside that window is silence.
bool MagnetEngine::outsideZoomWindow (float p) const noexcept
{
    const float u = warpPhaseInline (p, view.centerX, 1.0f, 1.0f, 0.0f, false);
    const float w = (u - (0.5f - 0.5f * zoomOut)) / zoomOut;
    return w < 0.0f || w > 1.0f;
}
