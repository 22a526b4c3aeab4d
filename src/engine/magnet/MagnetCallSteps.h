#pragma once

// The small steps of MagnetEngine::process that run on every call: the kept set-up's check, the
// block values it keeps, the view and shaping reads and the oscillator's view. In line in the
// one file that calls them (and the set-up's own), so that no unity batch puts a call between
// process and its steps.

#include "engine/MagnetEngine.h"
#include "engine/BufferOscillator.h"
#include "engine/OnePole.h"
#include "processor/ParamCache.h"

#include <cmath>

[[gnu::always_inline]] inline bool MagnetEngine::setupStands (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept
{
    const auto& k = keptSetup;
    return k.known && paramCache != nullptr && k.cache == paramCache && ! displaySmoothing && k.existing == existing
           && k.sounding == sounding && k.anchored == anchored && k.generation == paramCache->mappingGeneration();
}

// Idle entries that hold their value stay as they are through a pass; awake ones may fall idle under
// any engine's reads, so a later engine checks those of its own set-up itself.
[[gnu::always_inline]] inline bool MagnetEngine::awakeSetupHeld() const noexcept
{
    const auto& k = keptSetup;
    for (int i = 0; i < k.numAwake; ++i)
        if (const auto* e = k.awakeEntries[(size_t) i];
            ! (e->active && e->blockValueCount == k.awakeCounts[(size_t) i] && e->holdsBlockValueWithTablesUnedited()))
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

// While every entry still holds what the last call read, that call's set-up stands. In a render
// pass the first engine checks the entries for all of them; a later one keeps its set-up while
// nothing changed since the set-up matched the first engine's record.
[[gnu::always_inline]] inline void MagnetEngine::checkKeptSetup (CallState& c) noexcept
{
    // The macro links move only the magnet entries, so the held check below sees them as read. The
    // links are the same for every engine of a render pass: the first one's forwarding stands for all.
    if (envRouter != nullptr && paramCache != nullptr && passRole != PassRole::follows)
    {
        bool reversed[numMagnets];
        for (int m = 0; m < numMagnets; ++m)
            reversed[m] = magnets[m].reversed;
        paramCache->forwardMacroModulation (*envRouter, reversed);
    }

    auto& kept = keptSetup;
    c.shared = paramCache != nullptr && passRole != PassRole::alone ? &paramCache->magnetSetupReads : nullptr;
    // The first engine's findings of the last pass stand for no later engine of this one.
    if (c.shared != nullptr && passRole == PassRole::leads)
        c.shared->slotlessRecords = nullptr;
    c.sharedChanged = c.shared != nullptr && passRole == PassRole::leads
                      && ! sharedSetupHeld (*c.shared, c.unfilteredExisting);
    c.followsShared = c.shared != nullptr && ! c.sharedChanged && setupShared && seenSetupChanges == c.shared->changes;
    c.quiet = c.followsShared ? setupStands (c.existing, c.sounding, c.anchored) && awakeSetupHeld()
                              : setupHeld (c.existing, c.sounding, c.anchored);
    if (! c.quiet)
    {
        kept.known = false;
        setupShared = false;
        kept.generation = paramCache != nullptr ? paramCache->mappingGeneration() : 0;
        kept.absolute = readBlockValue (absoluteEntry, 0.0f, kept.absoluteActive);
        kept.magZoom = readBlockValue (magZoomEntry, 0.0f, kept.magZoomActive);
        kept.magCenter = readBlockValue (magCenterEntry, 0.0f, kept.magCenterActive);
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
        view.zoomY = readViewEntry (zoomYEntry, view.zoomYActive, c.viewHeld);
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
        kept.straighten = readBlockValue (straightenEntry, 0.0f, kept.straightenActive);
        kept.noise = readBlockValue (noiseLayerEntry, 0.0f, kept.noiseActive);
    }
    // Every entry of the set-up is read by now.
    if (c.sharedChanged)
        noteSharedSetup (*c.shared, c.unfilteredExisting);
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
