#pragma once

// The small steps of MagnetEngine::process that run on every call: the kept set-up's check, the
// block values it keeps, the view and shaping reads and the oscillator's view. In line in the
// one file that calls them (and the set-up's own), so that no unity batch puts a call between
// process and its steps.

#include "engine/MagnetEngine.h"
#include "engine/BufferOscillator.h"
#include "engine/OnePole.h"
#include "processor/ParamCache.h"

#include <bit>
#include <cmath>

[[gnu::always_inline]] inline bool MagnetEngine::setupStands (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept
{
    const auto& k = keptSetup;
    return k.known && paramCache != nullptr && k.cache == paramCache && ! displaySmoothing && k.existing == existing
           && k.sounding == sounding && k.anchored == anchored && k.generation == paramCache->mappingGeneration();
}

// The pass's group answers for the idle entries; awake ones may fall idle under any engine's reads, so
// each engine looks at those of its own set-up. A settled entry's value is its raw value, which the
// bits name, so one still awake that holds the same bits returns what it did.
[[gnu::always_inline]] inline bool MagnetEngine::awakeSetupHeld() const noexcept
{
    const auto& k = keptSetup;
    for (int i = 0; i < k.numAwake; ++i)
        if (const auto* e = k.awakeEntries[(size_t) i];
            ! (e->active && std::bit_cast<uint32_t> (e->rawValue.load()) == k.awakeBits[(size_t) i]
               && e->holdsBlockValueWithTablesUnedited()))
            return false;
    return true;
}

// In line: every voice reads eleven of these per magnet per block.
[[gnu::always_inline]] inline float MagnetEngine::readBlockValue (ParamCacheEntry* entry, float fallback,
                                                                  bool& isActive) noexcept
{
    if (paramCache == nullptr || entry == nullptr)
    {
        isActive = false;
        return fallback;
    }
    const float v = entry->readImmediate();
    isActive = entry->active;
    return v;
}

[[gnu::always_inline]] inline float MagnetEngine::heldBlockValue (ParamCacheEntry* entry, float fallback,
                                                                  bool& isActive) noexcept
{
    const float v = readBlockValue (entry, fallback, isActive);
    return entry != nullptr ? entry->heldToKnob (v) : v;
}

// While every entry still holds what the last call read, that call's set-up stands: in a render pass,
// while the pass's group holds at the revision the set-up was worked out at and the awake entries
// hold. Outside a pass the engine works its set-up out afresh.
[[gnu::always_inline]] inline void MagnetEngine::checkKeptSetup (CallState& c) noexcept
{
    // The macro links move only the magnet entries, so the check below sees them as read. The links
    // are the same for every engine of a render pass, which forwards them once.
    const auto* shared = sharedPass();
    if (shared == nullptr)
        forwardMacros (magnets);

    auto& kept = keptSetup;
    c.quiet = shared != nullptr && kept.pass == shared && kept.revision == shared->setup.revision
              && setupStands (c.existing, c.sounding, c.anchored) && awakeSetupHeld();
    if (! c.quiet)
    {
        kept.known = false;
        kept.generation = paramCache != nullptr ? paramCache->mappingGeneration() : 0;
        kept.absolute = heldBlockValue (absoluteEntry, 0.0f, kept.absoluteActive);
        kept.magZoom = readBlockValue (magZoomEntry, 0.0f, kept.magZoomActive);
        kept.magCenter = heldBlockValue (magCenterEntry, 0.0f, kept.magCenterActive);
        kept.zoomFactor = magnetZoomFactor (kept.magZoom);
    }
    c.magCenter = kept.magCenter;
    c.magZoomActive = kept.magZoomActive;
    c.magCenterActive = kept.magCenterActive;
    c.zoomFactor = kept.zoomFactor;
    // Paused magnets keep still: no magnet zoom or centre moves them.
    if (paused)
    {
        c.magCenter = 0.0f;
        c.magZoomActive = c.magCenterActive = false;
        c.zoomFactor = magnetZoomFactor (0.0f);
    }
}

// A kept set-up's block values, copied into the records as a fresh read would leave them.
[[gnu::always_inline]] inline void MagnetEngine::reuseMagnetValues (uint32_t existing) noexcept
{
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& record = magnets[m];
        auto& b = blocks[(size_t) m];
        record.force = b.force;
        record.radius = b.radius;
        record.polarity = b.shaping.polarity;
        record.shape = b.shaping.shape;
        record.resolution = b.shaping.resolution;
        record.phase = b.shaping.phase;
        record.unfold = b.shaping.unfold;
        record.bend = b.shaping.bend;
        record.delay = b.delay;
        record.feedback = b.feedback;
        b.x = record.x;
        b.fxType = record.fxType;
        b.group = record.group;
        b.openDU = record.openDU;
    }
}

// One read of a view global. An idle entry that holds its block value, table unedited, would
// return that value: only the read's count is left out.
inline float MagnetEngine::readViewEntry (ParamCacheEntry* entry, bool& isActive, bool& viewHeld) noexcept
{
    if (paramCache == nullptr || entry == nullptr)
    {
        isActive = false;
        return 0.0f;
    }
    if (! entry->active && entry->holdsBlockValue())
    {
        isActive = false;
        return entry->value.load();
    }
    viewHeld = false;
    const float v = entry->read();
    isActive = entry->active;
    return v;
}

[[gnu::always_inline]] inline void MagnetEngine::readViewValues (CallState& c) noexcept
{
    if (! c.quiet)
    {
        view.phaseGlobal = readViewEntry (phaseGlobalEntry, view.phaseGlobalActive, c.viewHeld);
        view.centerX = readViewEntry (centerXEntry, view.centerXActive, c.viewHeld);
        view.zoomX = readViewEntry (zoomXEntry, view.zoomXActive, c.viewHeld);
        view.warpX = readViewEntry (warpXEntry, view.warpXActive, c.viewHeld);
        view.centerY = readViewEntry (centerYEntry, view.centerYActive, c.viewHeld);
        // The vertical zoom is a gain on the sample and on both group rows.
        view.zoomY = readViewEntry (zoomYEntry, view.zoomYActive, c.viewHeld);
        if (zoomYEntry != nullptr)
            view.zoomY = zoomYEntry->heldToKnob (view.zoomY);
    }
    const float zoomXValue = view.zoomX;
    if (displaySmoothing)
    {
        float* values[5] = { &view.centerX, &view.zoomX, &view.warpX, &view.centerY, &view.zoomY };
        for (size_t k = 0; k < smoothedView.size(); ++k)
        {
            smoothedView[k] = onePole (smoothedView[k], *values[k], viewSmoothing);
            *values[k] = smoothedView[k];
        }
    }

    // A kept set-up's view is the one its call worked the constants and the echo rows out from.
    if (! c.quiet)
        setViewConstants (view.zoomX, view.warpX);
    if (std::abs (view.zoomX) > offThreshold)
        logViewMaps (zoomXValue, c.zoomFactor);
}

[[gnu::always_inline]] inline void MagnetEngine::readShapingValues (const CallState& c) noexcept
{
    auto& kept = keptSetup;
    if (! c.quiet)
    {
        kept.straighten = heldBlockValue (straightenEntry, 0.0f, kept.straightenActive);
        kept.noise = heldBlockValue (noiseLayerEntry, 0.0f, kept.noiseActive);
    }
}

[[gnu::always_inline]] inline void MagnetEngine::linkOscillatorView() noexcept
{
    zoomOutRepeatByte = links.zoomOutRepeat != nullptr && links.zoomOutRepeat->load() ? 1 : 0;
    oscillator->wrapEnabled = links.zoomOutRepeat != nullptr ? &zoomOutRepeatByte : nullptr;
    oscillator->zoomIn = zoomReciprocal;
    oscillator->zoomOut = zoomOut;
    oscillator->warpPower = warpPower;
    oscillator->warpCenter = view.centerX;

    if (paramCache != nullptr)
    {
        oscillator->warpCenterEntry = centerXEntry;
        oscillator->warpZoomEntry = zoomXEntry;
        oscillator->warpShapeEntry = warpXEntry;
        oscillator->centerFromEntry = view.centerXActive ? 1 : 0;
        oscillator->zoomFromEntry = view.zoomXActive ? 1 : 0;
        oscillator->warpFromEntry = view.warpXActive ? 1 : 0;
    }
    else
    {
        oscillator->warpCenterEntry = oscillator->warpZoomEntry = oscillator->warpShapeEntry = nullptr;
        oscillator->centerFromEntry = oscillator->zoomFromEntry = oscillator->warpFromEntry = 0;
    }
}
