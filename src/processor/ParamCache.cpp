/*
 * Gives each parameter a numbered slot and keeps its current value there, with modulation added,
 * at a cost that falls while nothing moves. The slot table fixes which id owns which slot, and
 * init binds the entries to the plugin state and the router. After that an entry is read per
 * sample through read(), which switches between an idle state that returns the held value and an
 * awake state that computes it, or per block through the immediate read. forwardMacroModulation
 * links the magnet macros to the magnet entries they move. A shared edit count lets
 * refreshBlockValues pass over a whole group while its raw bits stand still.
 */
#include "processor/ParamCache.h"
#include "processor/ModulationRouter.h"
#include "processor/MovedBits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{

// Per-magnet properties in slot order: slot = 256 + 15 x magnet + property.
constexpr const char* magnetPropertyIds[ParamCache::magnetProperties] = {
    "magForce", "magSize", "magPolarity", "magShape", "magResolution", "magUpDown", "magLeftRight",
    "magPhase", "magSpeed", "magSpeedY", "magFx", "magUnfold", "magBend", "magDelay", "magFeedback"
};

// The property that each magnet macro (slots 208..221, in macro order) moves.
constexpr int macroProperty[ParamCache::numMagMacros] = { 0, 8, 5, 6, 1, 2, 3, 4, 7, 11, 12, 13, 14, 10 };

// An id's slot is its place in the order of the add calls. Inserting, removing or moving an id
// shifts the slots behind it, and with them the ranges that other code reaches by arithmetic: the
// macros from 208 and the magnets from 256.
struct SlotTable
{
    using Id = std::array<char, ParamCache::maxIdLength>;

    std::array<Id, ParamCache::numEntries> idBySlot {};
    // The same ids ordered by name, each with its slot, so that slotForId can search by halves.
    std::array<std::pair<Id, int>, ParamCache::numEntries> sorted {};
    std::array<bool, ParamCache::numEntries> skippedByReadAll {};
    std::array<bool, ParamCache::numEntries> keptByDeactivateAll {};
    int count = 0;

    void add (const juce::String& id)
    {
        // Checked in debug builds only; in a release build a longer id would be cut short by the
        // copy and no longer match its parameter.
        jassert (count < ParamCache::numEntries && id.length() < ParamCache::maxIdLength);
        id.copyToUTF8 (idBySlot[(size_t) count].data(), ParamCache::maxIdLength);
        ++count;
    }

    void addAll (std::initializer_list<const char*> ids)
    {
        for (auto* id : ids)
            add (id);
    }

    SlotTable()
    {
        addAll ({ "pitch", "gain", "attack", "decay", "sustain", "release", "envDepth", "filterCutoff",
                  "filterReso", "filterDrive", "filterMorph", "filterSlope", "filterDryWet",
                  "chorusAmt", "chorusDetune", "chorusRate", "chorusFilter",
                  "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet",
                  "attack2", "decay2", "sustain2", "release2", "envDepth2" });
        // Slots 27 to 58, four per LFO: lfo2Phase is 27 + 4 x 1 + 2 = 33.
        for (int n = 1; n <= 8; ++n)
            for (auto* suffix : { "Speed", "Depth", "Phase", "Exp" })
                add ("lfo" + juce::String (n) + suffix);
        addAll ({ "macro1",
                  "delayTime", "delayFeedback", "delayMix", "delayMs", "delayPingPong", "delayWidth",
                  "delayFilter", "reverbSize", "reverbDamping", "reverbMix", "reverbPreDelay",
                  "octaveShift", "lfoSpeedScale", "lfoDepthScale", "envSpeedScale", "envDepthScale",
                  "allSpeed", "allDepth", "glideTime",
                  "attackCurve", "decayCurve", "releaseCurve", "attackCurve2", "decayCurve2", "releaseCurve2" });
        for (int n = 1; n <= 5; ++n)
            for (auto* suffix : { "Blend", "Detune", "Pan", "MainVoice", "MainVol" })
                add ("extraOsc" + juce::String (n) + suffix);
        addAll ({ "efCutoff", "efReso", "efDrive", "efMorph", "efSlope", "efDryWet" });
        for (int n = 3; n <= 8; ++n)
            for (auto* prefix : { "attack", "decay", "sustain", "release", "envDepth",
                                  "attackCurve", "decayCurve", "releaseCurve" })
                add (prefix + juce::String (n));
        addAll ({ "stepSeqSpeed", "stepSeqDepth", "stepSeqSwing", "stepSeqSmooth" });
        for (int i = 1; i <= 7; ++i)
            for (auto* suffix : { "Speed", "Depth", "Swing", "Smooth" })
                add ("stepSeq" + juce::String (i) + suffix);
        // The lists above fill slots 0 to 195, so magSp is 196 and magMacroForce, twelve ids
        // later, is 208. The fourteen macros must stay together and in the order of macroProperty.
        addAll ({ "magSp", "wfEnd", "zoomX", "zoomY", "centerX", "centerY", "straighten", "phaseGlobal",
                  "noiseLayer", "filterVowel", "filterFormantShift", "warpX",
                  "magMacroForce", "magMacroSpeed", "magMacroUpDown", "magMacroLeftRight", "magMacroSize",
                  "magMacroPolarity", "magMacroShape", "magMacroResolution", "magMacroPhase", "magMacroUnfold",
                  "magMacroBend", "magMacroDelay", "magMacroFeedback", "magMacroFx",
                  "magAbsolute", "macroMacro", "magZoom", "magCenter", "looperScrub", "pan12", "pan12Detune",
                  "panSplit", "splitDetune", "oct2Up", "oct2Detune", "subMix", "sub2Mix", "subSource",
                  "allSpeedDepth" });
        for (int n = 1; n <= 4; ++n)
        {
            add ("wf" + juce::String (n) + "Depth");
            add ("wf" + juce::String (n) + "Smooth");
        }
        // These eleven ids take slots 245 to 255, which puts magForce0 at exactly 256.
        addAll ({ "tanhDrive", "tanhMix", "mainVol", "actionDepth", "actionSmooth", "sourceDepth",
                  "source2Depth", "source3Depth", "source4Depth", "efVowel", "efFormantShift" });
        for (int m = 0; m < ParamCache::numMagnets; ++m)
            for (auto* property : magnetPropertyIds)
                add (property + juce::String (m));
        // Catches a list that is shorter than the table; add() catches one that is longer.
        jassert (count == ParamCache::numEntries);

        for (int slot = 0; slot < ParamCache::numEntries; ++slot)
        {
            // The slot is stored with the id because the sort below loses the position.
            sorted[(size_t) slot] = { idBySlot[(size_t) slot], slot };
            const juce::String id (idBySlot[(size_t) slot].data());

            // Curves, the macro knobs and the wave followers are read by their owners at their own rate.
            skippedByReadAll[(size_t) slot] = id.startsWith ("attackCurve") || id.startsWith ("decayCurve")
                                              || id.startsWith ("releaseCurve") || id == "delayWidth"
                                              || id == "octaveShift" || id.endsWith ("MainVol")
                                              || id.startsWith ("magMacro")
                                              || (id.startsWith ("wf") && id != "wfEnd");

            // LFOs and the depth knobs of modules that keep running across a reset stay awake.
            keptByDeactivateAll[(size_t) slot] = (id.startsWith ("lfo") && ! id.startsWith ("lfoSpeedScale")
                                                  && ! id.startsWith ("lfoDepthScale"))
                                                 || id == "octaveShift" || id.endsWith ("MainVol")
                                                 || id.startsWith ("wf") || id == "actionDepth"
                                                 || id == "actionSmooth" || id.startsWith ("source");
        }

        // Must be the same byte order that slotForId searches with, or lookups would miss ids that
        // exist.
        std::sort (sorted.begin(), sorted.end(),
                   [] (const auto& a, const auto& b) { return std::strcmp (a.first.data(), b.first.data()) < 0; });
    }
};

// The table is built on the first call and only read from then on, so later calls neither allocate
// nor sort.
const SlotTable& slotTable()
{
    static const SlotTable table;
    return table;
}

} // namespace

//==============================================================================
void ParamCacheEntry::init (std::atomic<float>* raw, double sampleRate, int slot, ModulationRouter* modRouter,
                            float minimum, float maximum) noexcept
{
    targetSlot = slot;
    rawParameter = raw;
    router = modRouter;
    minValue = minimum;
    maxValue = maximum;
    range = maximum - minimum;
    // Reads are counted as samples, so this is the length of an awake span in read() calls.
    idleLimit = (int) (idleCheckSeconds * sampleRate);
    // Forgetting the table forces a full scan at the next refresh, even if the new router's table
    // happens to show the same generation.
    scannedTable = nullptr;
    // A slot without a parameter keeps whatever raw value it had, and read() then returns the held
    // value unchanged.
    if (rawParameter != nullptr)
        rawValue = currentRaw();
    value = lastRaw = rawValue.load();
    readCount = 0;
    active = false;
    settled = false;
    noteEdit();
}

// Brings mappingCount and the first active mapping up to date with the router's table. It drops
// the settled mark first, since a held value must be confirmed again after a rescan.
void ParamCacheEntry::rescanMappings() noexcept
{
    if (settled)
        noteEdit();
    settled = false;
    if (router == nullptr || targetSlot < 0)
    {
        mappingCount = 0;
        scannedTable = nullptr;
        return;
    }

    const auto* table = router->getMappings (targetSlot);
    // Read before the entries. An edit that finishes during the scan raises the count afterwards,
    // so the next call sees a difference and scans again; this also picks up an entry that read as
    // free while it was being rewritten.
    const uint32_t generation = table != nullptr ? table->generation() : 0;
    if (table != nullptr && table == scannedTable && generation == scannedGeneration)
        return;
    scannedTable = table;
    scannedGeneration = generation;

    firstSource = -1;
    firstAmount = 0.0f;
    int count = 0;
    if (table != nullptr)
    {
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
        {
            const auto m = table->get (i);
            if (! m.active)
                continue;
            // Only the first active mapping is kept, as it is used only when it is the sole one.
            if (count++ == 0)
            {
                firstSource = m.source;
                firstAmount = m.amount;
            }
        }
    }
    mappingCount = count;
}

// Returns the slot's own modulation as a fraction of the parameter's range. A single mapping, say
// source value 0.5 with amount 0.4, gives 0.2 straight from the cached pair; two or more go
// through the router's live sum.
float ParamCacheEntry::ownModulation (int sampleIndex) const noexcept
{
    if (router == nullptr)
        return 0.0f;
    // sourceSample indexes its buffers unchecked, so the source number has to be tested here.
    if (mappingCount == 1)
        return ModulationRouter::isSource (firstSource) ? router->sourceSample (firstSource, sampleIndex) * firstAmount
                                                        : 0.0f;
    if (mappingCount >= 2)
        return router->liveSum (targetSlot, sampleIndex);
    return 0.0f;
}

// The macro's modulation is never amplified and shrinks as the parameter nears
// the bound it moves towards, so a moderate macro alone cannot push it past.
float ParamCacheEntry::macroLinkTerm (int sampleIndex) const noexcept
{
    // Needs router and macroLink to be set, which read() tests, and rawValue to be already updated
    // for this sample.
    const float s = macroLink->targetSlot >= 0 ? router->liveSum (macroLink->targetSlot, sampleIndex) : 0.0f;
    const float linked = s * macroLinkFactor;
    const float headroom = linked >= 0.0f ? maxValue - rawValue : rawValue - minValue;
    // Worked on a range of 0 to 1 with linked = 0.5: at raw 0.9 the headroom is 0.1, so t = 2 x
    // 0.5 x 0.1 = 0.1 and the value stops at 1.0. At raw 0.25, t would be 0.75, more than linked,
    // so 0.5 is used and the value is 0.75. The lower limit on the divisor keeps an empty range
    // from dividing by zero.
    const float t = 2.0f * linked * headroom / std::max (range, minimumLinkRange);
    return std::abs (t) < std::abs (linked) ? t : linked;
}

// The per-sample read. The router's currentSample must already point at the sample wanted, since
// the modulation is taken there.
float ParamCacheEntry::read() noexcept
{
    if (! active)
    {
        const int count = readCount;
        readCount = count + 1;
        // While idle, mappings are looked at only on every idleRefreshPeriod-th read, so a new
        // mapping may take that many reads to wake the entry; a moved raw value wakes it at once.
        if (count >= idleRefreshPeriod - 1)
        {
            refreshMappingCache();
            readCount = 0;
        }

        if (mappingCount < 1 && macroLink == nullptr && (rawParameter == nullptr || lastRaw == currentRaw()))
            return value;

        // The waking read carries on below as the first read of a new awake span.
        readCount = 0;
        active = true;
        noteEdit();
    }

    if (rawParameter == nullptr)
        return value;

    const float raw = currentRaw();
    rawValue = raw;
    const int sampleIndex = router != nullptr ? router->currentSample : 0;
    float m = ownModulation (sampleIndex);
    if (macroLink != nullptr && router != nullptr)
        m += macroLinkTerm (sampleIndex);
    // Modulation scales with the range: raw 1, range 4 and m = 0.25 give 2. The result is not
    // clamped here.
    const float modulated = raw + range * m;
    value = modulated;
    // The value now belongs to one sample and no longer counts as the block's held value.
    settled = false;

    const int count = readCount + 1;
    readCount = count;
    if (count % activeRefreshPeriod == 0)
        refreshMappingCache();

    // Comes after the refresh, so the decision to fall idle uses the latest mapping count.
    if (count >= idleLimit)
        endActiveSpan (raw);
    return modulated;
}

// At the end of an active span an entry whose raw value stood still and that nothing
// modulates falls idle.
void ParamCacheEntry::endActiveSpan (float raw) noexcept
{
    // lastRaw dates from the end of the previous span or from before the entry woke. An entry
    // woken by a knob therefore normally stays awake for a second full span, with the raw value
    // still, before it falls idle.
    const bool unchanged = raw == lastRaw;
    if (! unchanged)
        lastRaw = raw;
    if (mappingCount < 1 && unchanged && macroLink == nullptr)
        active = false;
    readCount = 0;
}

// countHeldReads for an awake entry, which may fall idle on the way.
void ParamCacheEntry::countAwakeReads (int count) noexcept
{
    // Replays what this many read() calls would do to the counters and the awake state, without
    // computing values. Awake stretches are taken in jumps up to the next span end, idle reads one
    // at a time.
    while (count > 0)
    {
        if (active)
        {
            const int before = readCount;
            // The lower limit of 1 keeps the loop moving when readCount already stands at or past
            // idleLimit.
            const int step = std::min (count, std::max (idleLimit - before, 1));
            const int after = before + step;
            readCount = after;
            count -= step;
            // One scan stands for all the refresh points passed in the jump. If the period were
            // 32, going from 30 to 70 would pass 32 and 64 and scan once.
            if (after / activeRefreshPeriod != before / activeRefreshPeriod)
                refreshMappingCache();
            if (after >= idleLimit)
                endActiveSpan (currentRaw());
        }
        else
        {
            const int c = readCount;
            readCount = c + 1;
            if (c >= idleRefreshPeriod - 1)
            {
                refreshMappingCache();
                readCount = 0;
            }
            --count;
            if (! (mappingCount < 1 && macroLink == nullptr && lastRaw == currentRaw()))
            {
                // That read woke the entry and counted as its first awake read.
                active = true;
                readCount = 1;
                noteEdit();
            }
        }
    }
}

// The block-rate read: it uses the sources' first sample and the slot's own mappings, without the
// macro link term that read() adds.
float ParamCacheEntry::readImmediateAfresh() noexcept
{
    if (rawParameter == nullptr)
        return value;

    refreshMappingCache();
    const float raw = currentRaw();
    rawValue = raw;
    const float modulated = raw + range * ownModulation (0);
    value = modulated;

    const bool modulatedByAny = mappingCount >= 1 || macroLink != nullptr;
    // A modulated entry that stays awake changes no held value.
    if (settled || (modulatedByAny && ! active))
        noteEdit();
    // A modulated entry is put at the start of an awake span; an unmodulated one keeps the state
    // it was in.
    if (modulatedByAny)
    {
        readCount = 0;
        active = true;
    }
    lastRaw = raw;
    // The value may be held only if a table was scanned, because that table's generation is what
    // later reveals a new mapping.
    settled = ! modulatedByAny && scannedTable != nullptr;
    return modulated;
}

//==============================================================================
ParamCache::ParamCache()
{
    slotTable(); // built here, on the message thread, never first on the audio thread
    // The entries point into this object, so it must stay at its address.
    for (auto& entry : entries)
        entry.edits = &edits;
}

void ParamCache::init (juce::AudioProcessorValueTreeState& state, double sampleRate, ModulationRouter* modRouter)
{
    boundRouter = modRouter;
    // Entries bound afresh hold nothing noted before.
    for (auto& group : passGroups)
        group.held = false;
    refreshedLooked = false;
    // Makes the next forwardMacroModulation count the macros again for the new router. Links
    // already written survive, as an entry's init leaves them alone.
    countedRouter = nullptr;
    const auto& table = slotTable();
    for (int slot = 0; slot < numEntries; ++slot)
    {
        const char* id = table.idBySlot[(size_t) slot].data();
        auto* parameter = state.getParameter (id);
        // An id the state does not know gets the default range of 0 to 1 and a null raw pointer.
        const auto range = parameter != nullptr ? parameter->getNormalisableRange() : juce::NormalisableRange<float>();
        entries[(size_t) slot].init (state.getRawParameterValue (id), sampleRate, slot, modRouter,
                                     range.start, range.end);
    }
}

const char* ParamCache::idForSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numEntries)
        return nullptr;
    return slotTable().idBySlot[(size_t) slot].data();
}

int ParamCache::slotForId (const char* parameterId) noexcept
{
    if (parameterId == nullptr)
        return -1;

    const auto& sorted = slotTable().sorted;
    auto it = std::lower_bound (sorted.begin(), sorted.end(), parameterId,
                                [] (const auto& entry, const char* id) { return std::strcmp (entry.first.data(), id) < 0; });
    // lower_bound gives the first id not below the one sought, which may be a different id, so
    // equality is tested separately. Matching is case-sensitive.
    if (it != sorted.end() && std::strcmp (it->first.data(), parameterId) == 0)
        return it->second;
    return -1;
}

ParamCacheEntry* ParamCache::getEntry (const char* parameterId) noexcept
{
    const int slot = slotForId (parameterId);
    return slot >= 0 ? &entries[(size_t) slot] : nullptr;
}

void ParamCache::readAll() noexcept
{
    const auto& table = slotTable();
    for (int slot = 0; slot < numEntries; ++slot)
        if (! table.skippedByReadAll[(size_t) slot])
            entries[(size_t) slot].readImmediate();
}

// Puts entries to sleep with their held values in place.
void ParamCache::deactivateAll() noexcept
{
    const auto& table = slotTable();
    for (int slot = 0; slot < numEntries; ++slot)
    {
        if (table.keptByDeactivateAll[(size_t) slot])
            continue;
        auto& entry = entries[(size_t) slot];
        entry.active = false;
        // A count this high makes the next idle read refresh its mappings at once, as long as
        // idleLimit is at least idleRefreshPeriod - 1, instead of waiting out a whole period.
        entry.readCount = entry.idleLimit;
    }
}

// Links each modulated magnet macro to its property on all magnets, and unlinks the others. Three
// checks, from cheapest to dearest, avoid work: the same mapping generation and flag bytes, the
// same sets of macros and magnets, and only then a rewrite.
void ParamCache::forwardMacroModulation (ModulationRouter& router, const bool* invert) noexcept
{
    // Which macros are modulated changes only with a mapping edit.
    const uint32_t generation = router.mappingGeneration();
    const bool counted = countedRouter == &router && countedGeneration == generation && macroLinksWritten;
    // Every voice forwards the same links each block: one look at the magnets' flags as they were.
    uint64_t invertBytes = 0;
    // Reads numMagnets flags, so invert must hold that many, and the 64-bit word has room for
    // eight. A null pointer counts as no magnet inverted.
    if (invert != nullptr)
        std::memcpy (&invertBytes, invert, numMagnets);
    if (counted && invertBytes == writtenInvertBytes)
        return;
    writtenInvertBytes = invertBytes;

    uint32_t modulatedMacros = writtenModulatedMacros;
    if (! counted)
    {
        modulatedMacros = 0;
        for (int i = 0; i < numMagMacros; ++i)
        {
            auto& macro = entries[(size_t) (firstMagMacroSlot + i)];
            // The macro's own mapping count, rescanned only after an edit of its table.
            bool modulated = false;
            if (macro.targetSlot >= 0 && macro.router == &router)
            {
                // The macro's cached count describes only the router it was bound to; for another
                // router the count is asked for directly below.
                macro.refreshMappingCache();
                modulated = macro.mappingCount >= 1;
            }
            else
            {
                modulated = macro.targetSlot >= 0 && router.getMappingCount (macro.targetSlot) >= 1;
            }
            if (modulated)
                modulatedMacros |= 1u << i;
        }
        countedRouter = &router;
        // This generation was read before the counting, so an edit made meanwhile leads to a new
        // count at the next call.
        countedGeneration = generation;
    }

    uint32_t invertedMagnets = 0;
    for (int m = 0; invert != nullptr && m < numMagnets; ++m)
        if (invert[m])
            invertedMagnets |= 1u << m;

    // Rewrite the links only when they change.
    if (macroLinksWritten && modulatedMacros == writtenModulatedMacros && invertedMagnets == writtenInvertedMagnets)
        return;
    macroLinksWritten = true;
    // A link changes what the linked entries may hold, so groups noted earlier must stop matching.
    edits.fetch_add (1, std::memory_order_release);
    writtenModulatedMacros = modulatedMacros;
    writtenInvertedMagnets = invertedMagnets;

    for (int i = 0; i < numMagMacros; ++i)
    {
        auto& macro = entries[(size_t) (firstMagMacroSlot + i)];
        const bool modulated = (modulatedMacros >> i) & 1u;
        for (int m = 0; m < numMagnets; ++m)
        {
            // With macro 1 (magMacroSpeed) and magnet 2 this is 256 + 15 x 2 + 8 = 294, magSpeed2.
            // If magnet 2 is inverted its factor is -1 and the macro moves it the other way.
            auto& entry = entries[(size_t) (firstMagnetSlot + magnetProperties * m + macroProperty[i])];
            if (modulated)
            {
                entry.macroLink = &macro;
                entry.macroLinkFactor = (invertedMagnets >> m) & 1u ? -1.0f : 1.0f;
                entry.macroLinked = true;
            }
            else
            {
                entry.macroLink = nullptr;
                entry.macroLinked = false;
            }
        }
    }
}

bool ParamCache::rawsStand (const std::atomic<float>* const* raws, const uint32_t* bits, int size) noexcept
{
    // Compares bits, not numbers: a change from 0.0 to -0.0 counts as a move, and an unchanged NaN
    // does not.
    return movedBits (raws, bits, size) == 0;
}

// Records a group as held if all its non-null entries are, so that a later pass need only compare
// raw bits. raws and bits must have room for count values.
void ParamCache::noteHeld (HeldState& group, const std::atomic<float>** raws, uint32_t* bits,
                           ParamCacheEntry* const* groupEntries, int count, uint32_t generation) noexcept
{
    // Counted first: an edit from here on shows as a new count.
    group.edits = edits.load (std::memory_order_acquire);
    group.generation = generation;
    group.held = false;
    // Skips 0 on wrapping, so a noted group never carries revision 0.
    if (++group.revision == 0)
        group.revision = 1;
    // Every read right before left each entry's mappings scanned at the current edits.
    auto holdsNow = [] (const ParamCacheEntry* e)
    { return e == nullptr || (e->rawParameter != nullptr && ! e->active && e->holdsBlockValueWithTablesUnedited()); };
    // Tries the entry that failed last time first; one that stays modulated then ends the pass
    // after a single test. The index is checked because count may differ between calls.
    if (group.unheld < count && ! holdsNow (groupEntries[group.unheld]))
        return;
    int size = 0;
    bool withinRefreshed = true;
    for (int i = 0; i < count; ++i)
    {
        const auto* e = groupEntries[i];
        if (e == nullptr)
            continue;
        if (! holdsNow (e))
        {
            group.unheld = i;
            return;
        }
        withinRefreshed = withinRefreshed && e->refreshedEachBlock;
        raws[size] = e->rawParameter;
        // Takes the raw value the entry was last read with, not the parameter's present one, so a
        // move since that read shows up at the next comparison.
        bits[size] = std::bit_cast<uint32_t> (e->rawValue.load());
        ++size;
    }
    group.size = size;
    group.withinRefreshed = withinRefreshed;
    group.held = true;
}

// tablesUnedited is the caller's word that no mapping table has changed; without it every entry is
// read again.
void ParamCache::refreshBlockValues (ParamCacheEntry* const* refreshed, int count, uint32_t generation,
                                     bool tablesUnedited) noexcept
{
    auto& group = refreshedHeld;
    refreshedLooked = false;
    // The shortcut does not look at the list itself, so callers have to pass the same entries each
    // time.
    if (! (tablesUnedited && group.held && group.edits == edits.load (std::memory_order_relaxed)
           && group.generation == generation && rawsStand (group.raws.data(), group.bits.data(), group.size)))
    {
        for (int i = 0; i < count; ++i)
        {
            auto* e = refreshed[i];
            if (e == nullptr)
                continue;
            e->refreshedEachBlock = true;
            // An entry that still holds its block value is left alone even when another in the
            // group forces this pass.
            if (! (tablesUnedited && e->holdsBlockValueWithTablesUnedited()))
                e->readImmediate();
        }
        noteHeld (group, refreshed, count, generation);
    }
    // Set only once the values are current; it is false while the pass runs and after init.
    refreshedLooked = true;
}
