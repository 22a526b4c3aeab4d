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

// Works out what a call needs from its block values and notes enough about the entries to keep
// that set-up for later calls. readMagnetValues fills the magnets' blocks and awake masks,
// workOutSwitches turns the view and knobs into flags, collectVoiceSlots gathers the voice's
// position slots, and keepSetup records the entries behind them. beginPass runs ahead of a pass's
// engines and fills the MagnetPass with a group of idle entries, the stereo knobs and whether
// slots exist. The entry numbering, magnets first and globals after, is shared by those who note
// the group and those who check it.
std::array<const ParamCacheEntry*, 11> MagnetEngine::setupGlobals() const noexcept
{
    // The order is a contract: the first five must match the awake flags in keepSetup, bit for
    // bit.
    return { absoluteEntry, magZoomEntry, magCenterEntry, straightenEntry, noiseLayerEntry,
             phaseGlobalEntry, centerXEntry, zoomXEntry, warpXEntry, centerYEntry, zoomYEntry };
}

// Call it after the magnets' entries have been read, since it takes the awake entries from each
// block's activeMask. It records them with their raw values, and ties the set-up to the pass's
// group when that group covers every idle entry.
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
    // Same order as the first five of setupGlobals. With just magCenter awake, globalsAwake is 4,
    // which picks globals[2] below. The view's entries have no bit here.
    const bool awake[] = { k.absoluteActive, k.magZoomActive, k.magCenterActive, k.straightenActive, k.noiseActive };
    k.globalsAwake = 0;
    for (size_t i = 0; i < std::size (awake); ++i)
        k.globalsAwake |= awake[i] ? 1u << i : 0u;
    k.numAwake = 0;
    auto noteAwake = [&k] (const ParamCacheEntry* e) noexcept
    {
        k.awakeEntries[(size_t) k.numAwake] = e;
        // Stored as bits so that a later comparison can be exact, NaN included.
        k.awakeBits[(size_t) k.numAwake] = std::bit_cast<uint32_t> (e->rawValue.load());
        ++k.numAwake;
    };
    // Clearing the lowest set bit each round visits just the existing magnets, in rising order:
    // 0b1010 gives magnet 1, then 3.
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (uint32_t awakeMask = blocks[(size_t) m].activeMask; awakeMask != 0; awakeMask &= awakeMask - 1)
            noteAwake (magnetEntries[(size_t) m][(size_t) std::countr_zero (awakeMask)]);
    }
    for (uint32_t awakeMask = k.globalsAwake; awakeMask != 0; awakeMask &= awakeMask - 1)
        noteAwake (k.globals[(size_t) std::countr_zero (awakeMask)]);

    // Read after the pass noted its group, the idle entries returned what the group holds.
    const auto* shared = sharedPass();
    // The pass is kept just when its group vouches for every idle entry; otherwise the pointer
    // stays null. The revision tells which noting of the group the set-up belongs to.
    k.pass = shared != nullptr && idleSetupGrouped (*shared) ? shared : nullptr;
    k.revision = shared != nullptr ? shared->setup.revision : 0;
}

// True when the held group covers each entry of this set-up that is not awake. Missing entries and
// awake ones are passed over. One uncovered idle entry is enough to refuse, because its changes
// would go unnoticed by the group.
bool MagnetEngine::idleSetupGrouped (const MagnetPass& shared) const noexcept
{
    const auto& k = keptSetup;
    if (! shared.setup.held)
        return false;
    for (uint32_t bits = k.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const uint32_t awake = blocks[(size_t) m].activeMask;
        for (int p = 0; p < numProperties; ++p)
            if (magnetEntries[(size_t) m][(size_t) p] != nullptr && ((awake >> p) & 1u) == 0
                && ! shared.groups (m * numProperties + p))
                return false;
    }
    // A view entry has no awake bit, so it has to be in the group even when it is active.
    for (size_t i = 0; i < k.globals.size(); ++i)
        if (k.globals[i] != nullptr && ((k.globalsAwake >> i) & 1u) == 0 && ! shared.groups (setupGlobalIndex (i)))
            return false;
    return true;
}

// Turns values into the flags the loops branch on. An awake entry switches its stage on even at a
// neutral value, because it may move away from it within the block.
MagnetEngine::SetupSwitches MagnetEngine::workOutSwitches (float straighten, float noise) const noexcept
{
    SetupSwitches w;
    w.centerYOn = view.centerYActive || std::abs (view.centerY) > offThreshold;
    w.zoomYOn = view.zoomYActive || std::abs (view.zoomY) > offThreshold;
    // Neutral is 1 for the zoom reciprocal and the warp power, but 0 for the centre and the zoom
    // out.
    w.viewActive = view.centerXActive || std::abs (view.centerX) > offThreshold || view.zoomXActive
                   || std::abs (zoomReciprocal - 1.0f) > unityBand || zoomOut > unityBand || view.warpXActive
                   || std::abs (warpPower - 1.0f) > unityBand;
    // Narrower than viewActive: a view that is off neutral but idle is active without moving.
    w.viewMoves = view.centerXActive || view.zoomXActive || view.warpXActive;
    // False once the zoom out has reached its maximum, not just when there is none.
    w.zoomingOut = zoomOut > unityBand && zoomOut < maxZoomOut;
    w.straightening = std::abs (straighten) > offThreshold;
    // The sign picks the side: -0.3 puts noise before the magnets, 0.3 after them, and values
    // within the threshold switch both off.
    w.noiseBefore = noise < -offThreshold;
    w.noiseAfter = noise > offThreshold;
    const bool hasPhaseEntry = paramCache != nullptr && phaseGlobalEntry != nullptr;
    w.phaseGlobalMoves = hasPhaseEntry && view.phaseGlobalActive;
    // Without a cache or an entry the offset is 0, which agrees with globalPhaseOffset.
    w.steadyPhaseOffset = hasPhaseEntry ? view.phaseGlobal : 0.0f;
    return w;
}

// Visits each existing magnet's properties, then the globals, passing the entry and its index.
// Null entries are visited too, so the visitor must handle them. A visitor returning false ends
// the walk and makes the result false. noteSetupGroup and setupGroupStands rely on both seeing the
// same order.
template <typename Visit>
[[gnu::always_inline]] inline bool MagnetEngine::everySetupEntry (uint32_t existing, Visit&& visit) const noexcept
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
        if (! visit (globals[i], setupGlobalIndex (i)))
            return false;
    return true;
}

// Visits the position slots whose source runs per voice, magnet by magnet in rising order. The
// records are a parameter because beginPass walks the linked records and collectVoiceSlots the
// engine's own.
template <typename Visit>
void MagnetEngine::everyVoiceSlot (const MagnetData* records, uint32_t existing, Visit&& visit) const noexcept
{
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        // A magnet held by the mouse takes no slots, so voice modulation does not move it.
        if (records[m].heldByMouse)
            continue;
        for (const auto& slot : links.posMods[m].slots)
        {
            VoiceSlot found;
            // Slots that give no step, or have a negative source, are passed over.
            if (! slot.readStep (found.source, found.dx, found.dy) || found.source < 0)
                continue;
            // A visitor returning false ends the whole walk, not just this magnet's slots.
            if (sourceRunsPerVoice (found.source) && ! visit (m, found))
                return;
        }
    }
}

// Rebuilds voiceSlots and each magnet's run in it. Returning early still leaves the counts at
// zero, because they are cleared before the tests, and slotSum is then not needed.
void MagnetEngine::collectVoiceSlots (uint32_t existing) noexcept
{
    // The counts are known clear when the last collection found no slot.
    if (slotsCollected)
        for (auto& b : blocks)
            b.numSlots = 0;
    slotsCollected = false;

    if (links.isDisplay || links.posMods == nullptr || router == nullptr || slotlessInPass (existing))
        return;

    // Only an existing magnet's slots are ever summed, each magnet's after the last one's.
    int used = 0;
    // Slots are copied in magnet order while each magnet's count grows; the second walk, in the
    // same order, turns counts into starts. Counts of 2, 0 and 3 give starts of 0, 2 and 2.
    everyVoiceSlot (magnets, existing, [this, &used] (int m, const VoiceSlot& slot) noexcept
    {
        voiceSlots[(size_t) used++] = slot;
        ++blocks[(size_t) m].numSlots;
        return true;
    });
    int first = 0;
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        auto& b = blocks[(size_t) std::countr_zero (bits)];
        b.firstSlot = first;
        first += b.numSlots;
    }
    slotsCollected = used > 0;
}

// Sources 0 and 1 and the voice envelopes qualify at once; an LFO does so when the router marks it
// as per voice. Without a router no LFO qualifies.
bool MagnetEngine::sourceRunsPerVoice (int source) const noexcept
{
    if (source == 0 || source == 1 || (source >= firstVoiceEnvelope && source <= lastVoiceEnvelope))
        return true;
    int lfo = -1;
    // The first LFO's source number stands apart from the rest, so it is mapped on its own:
    // secondLfoSource becomes LFO 1, the number after it LFO 2.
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
    // Cleared for every magnet, existing or not, because readMagnetEntries just adds bits and a
    // removed magnet must not keep old ones.
    for (auto& b : blocks)
        b.activeMask = 0;
    for (uint32_t bits = c.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& record = magnets[m];
        auto& b = blocks[(size_t) m];
        // Without a cache the records already hold the values to use, and the effect amount, which
        // is not copied from the record, comes from its fallback.
        if (paramCache != nullptr)
            readMagnetEntries (m, c.movingMask[(size_t) m]);
        else
            b.fx = fxFallback[(size_t) m];

        // Copied from the record in both cases, so the loops can work from the block whichever way
        // the values arrived.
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

// Reads each property once for the block, using 0 as the fallback. It sets a bit in activeMask for
// an awake entry and in moving for one that also has a mapping or macro, so moving's new bits are
// a subset of activeMask.
void MagnetEngine::readMagnetEntries (int m, uint32_t& moving) noexcept
{
    auto& record = magnets[m];
    auto& b = blocks[(size_t) m];
    float values[numProperties];
    for (int p = 0; p < numProperties; ++p)
    {
        auto* entry = magnetEntries[(size_t) m][(size_t) p];
        bool isActive = false;
        // The held properties must be the same set as in refreshActiveMagnetEntries, or a property
        // would jump between its block value and its per-sample reads.
        values[p] = ((heldProperties >> p) & 1u) != 0 ? heldBlockValue (entry, 0.0f, isActive)
                                                       : readBlockValue (entry, 0.0f, isActive);
        b.activeMask |= isActive ? (1u << p) : 0u;
        // An awake entry that no mapping or macro moves holds its raw value through the block.
        if (isActive && (entry->mappingCount >= 1 || entry->macroLink != nullptr))
            moving |= 1u << p;
    }
    // Size and polarity are converted from their parameter values here, with the same functions
    // the per-sample refresh uses.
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
    // Goes to the block alone; shapeWithin uses it whenever the effect's entry is not awake.
    b.fx = values[pFx];
}

//==============================================================================
void MagnetEngine::forwardMacros (const MagnetData* records) noexcept
{
    // Forwarding needs both the router that receives and the cache that holds the links; without
    // either, nothing is done.
    if (envRouter == nullptr || paramCache == nullptr)
        return;
    bool reversed[numMagnets];
    for (int m = 0; m < numMagnets; ++m)
        reversed[m] = records[m].reversed;
    paramCache->forwardMacroModulation (*envRouter, reversed);
}

// Prepares what the pass's engines share. The steps depend on their order: macros are forwarded,
// groups of another cache dropped, the set-up group checked or noted again, and the knobs and
// slots looked at last.
void MagnetEngine::beginPass (MagnetPass& shared) noexcept
{
    if (paramCache == nullptr || ! paramCache->hasRouter() || links.magnets == nullptr)
    {
        // A null cache marks the pass as sharing nothing; the other fields keep their old contents
        // and are not to be read.
        shared.cache = nullptr;
        return;
    }
    // The links first: forwarding them may edit the entries the groups below look at.
    forwardMacros (links.magnets);
    uint32_t existing = 0;
    for (int m = 0; m < numMagnets; ++m)
        existing |= links.magnets[m].exists ? 1u << m : 0u;
    // A group noted in another cache says nothing about this one's entries, so both are dropped
    // before either is checked.
    if (shared.cache != paramCache)
        shared.setup.held = shared.knobGroup.held = false;
    shared.cache = paramCache;
    // A magnet added or removed changes which entries belong to the set-up, so the group is noted
    // again without being checked.
    if (existing != shared.magnets || ! setupGroupStands (shared))
    {
        shared.magnets = existing;
        noteSetupGroup (shared);
    }
    shareStereoKnobs (shared);

    shared.records = links.magnets;
    shared.posMods = links.posMods;
    bool found = false;
    // One slot settles the question, so the visitor stops at the first. Without slot records or a
    // router nothing is found and the pass counts as slotless.
    if (links.posMods != nullptr && router != nullptr)
        everyVoiceSlot (links.magnets, existing, [&found] (int, const VoiceSlot&) noexcept
        {
            found = true;
            return false;
        });
    shared.slotless = ! found;
}

// Tells beginPass whether the noted group can stay, going from cheap to costly: flags, the awake
// entries, the group as a whole, then entry by entry. False makes beginPass note it again.
bool MagnetEngine::setupGroupStands (MagnetPass& shared) noexcept
{
    if (! shared.complete || ! shared.setup.held)
        return false;
    // An awake entry that fell idle belongs in the group.
    for (int i = 0; i < shared.numAwake; ++i)
        if (! shared.awake[(size_t) i]->active)
            return false;
    // The cheap look covers the whole group at once, and a success restarts the count of passes
    // that needed the long way.
    if (paramCache->holds (shared.setup))
    {
        shared.unheldPasses = 0;
        return true;
    }
    // Edits elsewhere in the cache break the group's cheap look too: while they keep coming, each entry
    // is looked at on its own, and the group noted again only now and then.
    if (++shared.unheldPasses >= MagnetPass::renoteInterval
        || shared.setup.generation != paramCache->mappingGeneration())
        return false;
    // Follows the places in the group's bits. It advances once per grouped entry with a parameter,
    // just as noteSetupGroup stored them; the entries skipped here took no place there.
    int noted = 0;
    return everySetupEntry (shared.magnets, [&] (const ParamCacheEntry* e, int index) noexcept
    {
        if (e == nullptr || e->rawParameter == nullptr || ! shared.groups (index))
            return true;
        // Settled, an entry's value is its raw value: the same bits, the same value.
        return ! e->active && e->holdsBlockValueWithTablesUnedited()
               && std::bit_cast<uint32_t> (e->rawValue.load()) == shared.setup.bits[(size_t) noted++];
    });
}

// Sorts the set-up's entries into three kinds: grouped when idle and holding their block value,
// awake, or neither, which leaves the group incomplete. An incomplete group fails
// setupGroupStands, so the next pass notes it again.
void MagnetEngine::noteSetupGroup (MagnetPass& shared) noexcept
{
    ParamCacheEntry* group[MagnetPass::maxSetupEntries];
    int count = 0;
    shared.grouped = {};
    shared.numAwake = 0;
    shared.complete = true;
    shared.unheldPasses = 0;
    everySetupEntry (shared.magnets, [&] (const ParamCacheEntry* entry, int index) noexcept
    {
        if (entry == nullptr)
            return true;
        auto* e = const_cast<ParamCacheEntry*> (entry);
        const uint64_t bit = uint64_t { 1 } << (index % 64);
        // Marked as grouped but not put in the array, so it takes no place among the group's bits.
        if (e->rawParameter == nullptr)
            shared.grouped[(size_t) index / 64] |= bit;   // a read returns its one value
        else if (e->active)
            shared.awake[(size_t) shared.numAwake++] = e;
        else if (e->holdsBlockValue())
        {
            // The place in this array decides which stored bits setupGroupStands compares the
            // entry with.
            group[count++] = e;
            shared.grouped[(size_t) index / 64] |= bit;
        }
        else
            shared.complete = false;   // read afresh by the pass's engines, noted at the next pass
        return true;
    });
    paramCache->noteHeld (shared.setup, group, count, paramCache->mappingGeneration());
}

// Shares the knob values that are settled for the pass. If the group noted earlier still holds,
// all four are taken without testing each; otherwise each knob is tested and gets its own bit.
void MagnetEngine::shareStereoKnobs (MagnetPass& shared) noexcept
{
    // Four knobs make 0b1111, or 15.
    constexpr uint32_t allKnobs = (1u << MagnetPass::numKnobs) - 1u;
    const auto entries = stereoKnobEntries();
    auto valueOf = [] (const ParamCacheEntry* e) noexcept { return e != nullptr ? e->value.load() : 0.0f; };
    // The held flag comes first, because a dropped group must not be put to the cache.
    if (shared.knobGroup.held && paramCache->holds (shared.knobGroup))
    {
        for (size_t k = 0; k < entries.size(); ++k)
            shared.knobs[k] = valueOf (entries[k]);
        shared.heldKnobs = allKnobs;
        return;
    }
    // A knob holding its block value gives every engine of the pass that value; the others each read.
    shared.heldKnobs = 0;
    // If just knob 2 is unsettled, heldKnobs becomes 0b1011, and knobs[2] keeps an old value that
    // must not be used.
    for (size_t k = 0; k < entries.size(); ++k)
    {
        const auto* e = entries[k];
        // A missing entry counts as settled at 0. One without a parameter is left to each engine's
        // own read.
        if (e != nullptr && (e->rawParameter == nullptr || ! e->holdsBlockValue()))
            continue;
        shared.knobs[k] = valueOf (e);
        shared.heldKnobs |= 1u << k;
    }
    // The group is noted just when every knob is settled, since its quick path above sets all the
    // bits. Otherwise it is dropped and the next pass tests each knob again.
    if (shared.heldKnobs == allKnobs)
        paramCache->noteHeld (shared.knobGroup, entries.data(), (int) entries.size(), paramCache->mappingGeneration());
    else
        shared.knobGroup.held = false;
}
