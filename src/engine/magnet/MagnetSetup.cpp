// The set-up cache: what a call works out from its block values, kept while every entry holds
// the value it read then, and the voice's own position-modulation slots.

#include "engine/MagnetEngine.h"
#include "engine/magnet/MagnetCallSteps.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"

#include <bit>
#include <cmath>
#include <tuple>

std::array<const ParamCacheEntry*, 11> MagnetEngine::setupGlobals() const noexcept
{
    return { absoluteEntry, magZoomEntry, magCenterEntry, straightenEntry, noiseLayerEntry,
             phaseGlobalEntry, centerXEntry, zoomXEntry, warpXEntry, centerYEntry, zoomYEntry };
}

bool MagnetEngine::setupHeld (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept
{
    const auto& k = keptSetup;
    if (! setupStands (existing, sounding, anchored))
        return false;

    // No mapping edit since those reads, each of which held its value or worked it out afresh.
    auto holds = [] (const ParamCacheEntry* e, uint32_t count, bool wasActive) noexcept
    {
        return e == nullptr
               || (e->blockValueCount == count && e->active == wasActive && e->holdsBlockValueWithTablesUnedited());
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const uint32_t awake = blocks[(size_t) m].activeMask;
        for (int p = 0; p < numProperties; ++p)
            if (! holds (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p], (awake >> p) & 1u))
                return false;
    }
    for (size_t i = 0; i < k.globals.size(); ++i)
        if (! holds (k.globals[i], k.globalCounts[i], (k.globalsAwake >> i) & 1u))
            return false;
    return true;
}

void MagnetEngine::keepSetup (uint32_t existing, uint32_t sounding, uint32_t anchored, bool viewHeld) noexcept
{
    auto& k = keptSetup;
    // A view read that was not the held value may move per sample; so may a smoothed view.
    k.known = paramCache != nullptr && viewHeld && ! displaySmoothing;
    k.cache = paramCache;
    k.existing = existing;
    k.sounding = sounding;
    k.anchored = anchored;
    k.globals = setupGlobals();
    for (size_t i = 0; i < k.globals.size(); ++i)
        k.globalCounts[i] = k.globals[i] != nullptr ? k.globals[i]->blockValueCount : 0;
    const bool awake[] = { k.absoluteActive, k.magZoomActive, k.magCenterActive, k.straightenActive, k.noiseActive };
    k.globalsAwake = 0;
    for (size_t i = 0; i < std::size (awake); ++i)
        k.globalsAwake |= awake[i] ? 1u << i : 0u;
    k.numAwake = 0;
    auto noteAwake = [&k] (const ParamCacheEntry* e, uint32_t count) noexcept
    {
        k.awakeEntries[(size_t) k.numAwake] = e;
        k.awakeCounts[(size_t) k.numAwake] = count;
        ++k.numAwake;
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (uint32_t awake = blocks[(size_t) m].activeMask; awake != 0; awake &= awake - 1)
        {
            const int p = std::countr_zero (awake);
            noteAwake (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p]);
        }
    }
    for (uint32_t awake = k.globalsAwake; awake != 0; awake &= awake - 1)
    {
        const int i = std::countr_zero (awake);
        noteAwake (k.globals[(size_t) i], k.globalCounts[(size_t) i]);
    }
}

MagnetEngine::SetupSwitches MagnetEngine::workOutSwitches (float straighten, float noise) const noexcept
{
    SetupSwitches w;
    w.centerYOn = view.centerYActive || std::abs (view.centerY) > offThreshold;
    w.zoomYOn = view.zoomYActive || std::abs (view.zoomY) > offThreshold;
    w.viewActive = view.centerXActive || std::abs (view.centerX) > offThreshold || view.zoomXActive
                   || std::abs (zoomReciprocal - 1.0f) > unityBand || zoomOut > unityBand || view.warpXActive
                   || std::abs (warpPower - 1.0f) > unityBand;
    w.viewMoves = view.centerXActive || view.zoomXActive || view.warpXActive;
    w.zoomingOut = zoomOut > unityBand && zoomOut < maxZoomOut;
    w.straightening = std::abs (straighten) > offThreshold;
    w.noiseBefore = noise < -offThreshold;
    w.noiseAfter = noise > offThreshold;
    const bool hasPhaseEntry = paramCache != nullptr && phaseGlobalEntry != nullptr;
    w.phaseGlobalMoves = hasPhaseEntry && view.phaseGlobalActive;
    w.steadyPhaseOffset = hasPhaseEntry ? view.phaseGlobal : 0.0f;
    return w;
}

template <typename Visit>
[[gnu::always_inline]] inline bool MagnetEngine::everySharedEntry (uint32_t existing, Visit&& visit) const noexcept
{
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (int p = 0; p < numProperties; ++p)
            if (! visit (magnetEntries[(size_t) m][(size_t) p], m * numProperties + p))
                return false;
    }
    const auto globals = setupGlobals();
    for (size_t i = 0; i < globals.size(); ++i)
        if (! visit (globals[i], sharedGlobalIndex (i)))
            return false;
    return true;
}

bool MagnetEngine::sharedSetupHeld (const SharedSetup& shared, uint32_t existing) noexcept
{
    static_assert (numMagnets * numProperties + std::tuple_size_v<decltype (keptSetup.globals)> <= SharedSetup::maxEntries);
    if (! shared.known || shared.magnets != existing || shared.generation != paramCache->mappingGeneration())
        return false;
    auto holds = [&shared] (const ParamCacheEntry* e, int index) noexcept
    {
        return e == nullptr
               || (e->blockValueCount == shared.counts[(size_t) index] && e->active == shared.awake[(size_t) index]
                   && e->holdsBlockValueWithTablesUnedited());
    };
    // Most passes find the idle entries as they were noted: one look at their raw values and the cache's
    // counts, then the few others one by one.
    const bool grouped = sharedHeldCache == paramCache && sharedHeldChanges == shared.changes;
    if (grouped && paramCache->holds (sharedHeld))
    {
        for (int k = 0; k < sharedUngrouped.count; ++k)
            if (const int index = sharedUngrouped.indices[(size_t) k];
                ! holds (sharedUngrouped.entries[(size_t) k], index))
                return false;
        return true;
    }
    if (! everySharedEntry (existing, holds))
        return false;
    // Edits elsewhere in the cache break the group too: while they keep coming, note it again only now and then.
    if (! grouped || ++sharedHeldMisses >= sharedRenoteInterval)
        noteSharedHeld (shared, existing);
    return true;
}

void MagnetEngine::noteSharedHeld (const SharedSetup& shared, uint32_t existing) noexcept
{
    static_assert (maxSharedEntries <= ParamCache::HeldGroup::maxEntries);
    ParamCacheEntry* group[maxSharedEntries];
    int count = 0;
    sharedUngrouped.count = 0;
    // An awake entry may fall idle without an edit: it is looked at on its own, as is one that does not hold.
    everySharedEntry (existing, [&] (const ParamCacheEntry* entry, int index) noexcept
    {
        if (entry == nullptr)
            return true;
        auto* e = const_cast<ParamCacheEntry*> (entry);
        if (e->rawParameter != nullptr && ! e->active && e->holdsBlockValueWithTablesUnedited())
        {
            group[count++] = e;
            return true;
        }
        auto& rest = sharedUngrouped;
        rest.entries[(size_t) rest.count] = e;
        rest.indices[(size_t) rest.count] = index;
        ++rest.count;
        return true;
    });
    paramCache->noteHeld (sharedHeld, group, count, shared.generation);
    sharedHeldCache = paramCache;
    sharedHeldChanges = shared.changes;
    sharedHeldMisses = 0;
}

void MagnetEngine::noteSharedSetup (SharedSetup& shared, uint32_t existing) noexcept
{
    everySharedEntry (existing, [&shared] (const ParamCacheEntry* e, int index) noexcept
    {
        shared.counts[(size_t) index] = e != nullptr ? e->blockValueCount : 0;
        shared.awake[(size_t) index] = e != nullptr && e->active;
        return true;
    });
    shared.magnets = existing;
    shared.generation = paramCache->mappingGeneration();
    shared.known = paramCache->hasRouter();
    ++shared.changes;
    noteSharedHeld (shared, existing);
}

bool MagnetEngine::matchesSharedSetup (const SharedSetup& shared) const noexcept
{
    const auto& k = keptSetup;
    if (! k.known || ! shared.known || k.generation != shared.generation || (k.existing & ~shared.magnets) != 0)
        return false;
    auto matches = [&shared] (const ParamCacheEntry* e, uint32_t count, bool wasActive, int index) noexcept
    {
        return e == nullptr || (count == shared.counts[(size_t) index] && wasActive == shared.awake[(size_t) index]);
    };
    for (uint32_t bits = k.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const uint32_t awake = blocks[(size_t) m].activeMask;
        for (int p = 0; p < numProperties; ++p)
            if (! matches (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p], (awake >> p) & 1u,
                           m * numProperties + p))
                return false;
    }
    for (size_t i = 0; i < k.globals.size(); ++i)
        if (! matches (k.globals[i], k.globalCounts[i], (k.globalsAwake >> i) & 1u, sharedGlobalIndex (i)))
            return false;
    return true;
}

void MagnetEngine::collectVoiceSlots (uint32_t existing, SharedSetup* shared) noexcept
{
    // The counts are known clear when the last collection found no slot.
    if (slotsCollected)
        for (auto& b : blocks)
            b.numSlots = 0;
    slotsCollected = false;

    if (links.isDisplay || links.posMods == nullptr || router == nullptr)
        return;

    const bool leads = shared != nullptr && passRole == PassRole::leads;
    if (slotlessInPass (existing, shared))
        return;

    // Only an existing magnet's slots are ever summed.
    int used = 0;
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& b = blocks[(size_t) m];
        b.firstSlot = used;
        if (magnets[m].heldByMouse)
            continue;

        for (const auto& slot : links.posMods[m].slots)
        {
            int32_t source = -1;
            float dx = 0.0f, dy = 0.0f;
            if (! slot.readStep (source, dx, dy) || source < 0)
                continue;
            if (! sourceRunsPerVoice (source))
                continue;

            voiceSlots[(size_t) used++] = { source, dx, dy };
            ++b.numSlots;
        }
    }
    slotsCollected = used > 0;
    if (leads && used == 0)
    {
        shared->slotlessRecords = magnets;
        shared->slotlessPosMods = links.posMods;
        shared->slotlessMagnets = existing;
    }
}

bool MagnetEngine::sourceRunsPerVoice (int source) const noexcept
{
    if (source == 0 || source == 1 || (source >= firstVoiceEnvelope && source <= lastVoiceEnvelope))
        return true;
    int lfo = -1;
    if (source == firstLfoSource)
        lfo = 0;
    else if (source >= secondLfoSource && source <= lastLfoSource)
        lfo = source - secondLfoSource + 1;
    return lfo >= 0 && router != nullptr && router->lfoPerVoice[(size_t) lfo];
}

//==============================================================================
// Block values of every existing magnet's entries, copied into the records. Entries awake
// without modulation keep their block value; only moving ones need a read per sample.
void MagnetEngine::readMagnetValues (CallState& c) noexcept
{
    for (auto& b : blocks)
        b.activeMask = 0;
    for (uint32_t bits = c.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& record = magnets[m];
        auto& b = blocks[(size_t) m];
        if (paramCache != nullptr)
            readMagnetEntries (m, c.movingMask[(size_t) m]);
        else
            b.fx = fxFallback[(size_t) m];

        b.force = record.force;
        b.radius = record.radius;
        b.shaping = { record.polarity, record.shape, record.resolution, record.phase, record.unfold, record.bend };
        b.delay = record.delay;
        b.feedback = record.feedback;
        b.x = record.x;
        b.fxType = record.fxType;
        b.group = record.group;
        b.openDU = record.openDU;
    }
}

void MagnetEngine::readMagnetEntries (int m, uint32_t& moving) noexcept
{
    auto& record = magnets[m];
    auto& b = blocks[(size_t) m];
    float values[numProperties];
    for (int p = 0; p < numProperties; ++p)
    {
        auto* entry = magnetEntries[(size_t) m][(size_t) p];
        bool isActive = false;
        values[p] = readBlockValue (entry, 0.0f, isActive);
        if (entry != nullptr)
            keptSetup.counts[(size_t) m][(size_t) p] = entry->blockValueCount;
        b.activeMask |= isActive ? (1u << p) : 0u;
        // An awake entry that no mapping or macro moves holds its raw value through the block.
        if (isActive && (entry->mappingCount >= 1 || entry->macroLink != nullptr))
            moving |= 1u << p;
    }
    record.force = values[pForce];
    record.radius = MagnetData::radiusForSize (values[pSize]);
    record.polarity = MagnetData::polarityFromParameter (values[pPolarity]);
    record.shape = values[pShape];
    record.resolution = values[pResolution];
    record.phase = values[pPhase];
    record.unfold = values[pUnfold];
    record.bend = values[pBend];
    record.delay = values[pDelay];
    record.feedback = values[pFeedback];
    b.fx = values[pFx];
}
