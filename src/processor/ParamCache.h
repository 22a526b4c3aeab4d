#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include "processor/Handover.h"
#include "processor/ModulationRouter.h"

// The audio thread's view of one modulatable parameter: its raw value plus the
// modulation of its target slot. It neither smooths nor clamps; consumers do.
// An entry whose parameter neither moves nor is modulated goes idle, so that a
// per-sample read costs a counter increment and one comparison.
class ParamCacheEntry
{
public:
    static constexpr int idleRefreshPeriod = 4410;     // idle reads between mapping-cache refreshes
    static constexpr int activeRefreshPeriod = 22050;  // active reads between mapping-cache refreshes
    static constexpr double idleCheckSeconds = 2.0;
    static constexpr float minimumLinkRange = 0.001f;

    void init (std::atomic<float>* raw, double sampleRate, int slot, ModulationRouter* modRouter,
               float minimum, float maximum) noexcept;

    // Rescans the target's mappings only after an edit of its table.
    void refreshMappingCache() noexcept
    {
        // A scanned table stays this entry's until init binds it again, which forgets it.
        if (scannedTable == nullptr || scannedTable->generation() != scannedGeneration)
            rescanMappings();
    }
    float read() noexcept;

    // A value the entry read, held within its knob's range. A stage that multiplies the signal by
    // a modulated value (a drive, a level, a width, a feedback, a resonance) holds it here, so that
    // modulation takes it as far as the knob goes and no further; pitches, cutoffs, times and
    // positions keep their excursion, which is why the reads themselves never clamp.
    float heldToKnob (float v) const noexcept { return std::clamp (v, minValue, maxValue); }
    // readImmediate, so held.
    float heldBlockValue() noexcept { return heldToKnob (readImmediate()); }

    // The bookkeeping of `count` reads that return the held value, without making them, so that
    // the entry falls idle and rescans its mappings on the schedule those reads would keep. An
    // idle entry that one of them would rescan or wake counts none and returns false: those
    // reads may change the value, so the caller makes them.
    bool countHeldReads (int count) noexcept
    {
        if (! active)
        {
            const bool wakes = mappingCount >= 1 || macroLink != nullptr
                               || (rawParameter != nullptr && lastRaw != currentRaw());
            if (wakes || readCount + count >= idleRefreshPeriod)
                return false;
            readCount = readCount + count;
            return true;
        }
        if (rawParameter != nullptr && count > 0)
        {
            // Most counts reach neither the end of the active span nor a rescan: a sum and two looks.
            const int before = readCount;
            if (before + count < idleLimit
                && (uint32_t) before % (uint32_t) activeRefreshPeriod + (uint32_t) count < (uint32_t) activeRefreshPeriod)
                readCount = before + count;
            else
                countAwakeReads (count);
        }
        return true;
    }

    // The block value. An entry that nothing modulates keeps it while its parameter holds
    // still, so most block reads cost a few comparisons.
    float readImmediate() noexcept
    {
        return holdsBlockValue() ? value.load() : readImmediateAfresh();
    }

    // Whether readImmediate would return the kept value, unchanged since it last worked one out.
    bool holdsBlockValue() const noexcept
    {
        return scannedTable != nullptr && scannedTable->generation() == scannedGeneration
               && holdsBlockValueWithTablesUnedited();
    }

    // holdsBlockValue for a caller that knows no mapping table was edited since the entry last
    // held its value or worked it out.
    bool holdsBlockValueWithTablesUnedited() const noexcept
    {
        if (! settled || macroLink != nullptr)
            return false;
        const auto rawBits = std::bit_cast<uint32_t> (currentRaw());
        return rawBits == std::bit_cast<uint32_t> (rawValue.load()) && rawBits == std::bit_cast<uint32_t> (lastRaw);
    }

    // Message or audio thread: wakes the entry.
    void activate() noexcept
    {
        readCount = 0;
        if (! active.atomic().exchange (true, std::memory_order_relaxed))
            noteEdit();
    }

    handover::Relaxed<float> rawValue { 0.0f };     // audio thread writes, editor reads
    handover::Relaxed<float> value { 0.0f };        // with modulation; audio thread writes, editor reads
    ParamCacheEntry* macroLink = nullptr;
    float macroLinkFactor = 1.0f;
    handover::Relaxed<bool> macroLinked { false };  // audio thread writes, editor reads
    std::atomic<float>* rawParameter = nullptr;
    ModulationRouter* router = nullptr;
    int targetSlot = -1;
    float lastRaw = 0.0f;
    handover::Relaxed<int> readCount { 0 };         // both threads write (activate)
    int idleLimit = 441000;
    handover::Relaxed<bool> active { true };        // both threads write (activate, deactivateAll)
    float range = 1.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    int mappingCount = 0;
    int firstSource = -1;
    float firstAmount = 0.0f;
    // The table and its edit count when it was last scanned; a rescan only follows an edit.
    const ModulationRouter::SlotTable* scannedTable = nullptr;
    uint32_t scannedGeneration = 0;
    bool refreshedEachBlock = false;   // the processor looks at this entry's raw value every block
    // The cache's count of edits that may change an entry holding its block value other than its
    // raw value: a wake, a block value worked out afresh, a rescan, a macro link.
    std::atomic<uint32_t>* edits = &unboundEdits;

private:
    static inline std::atomic<uint32_t> unboundEdits { 0 };
    void noteEdit() noexcept { edits->fetch_add (1, std::memory_order_release); }

    float readImmediateAfresh() noexcept;
    void countAwakeReads (int count) noexcept;
    void endActiveSpan (float raw) noexcept;
    void rescanMappings() noexcept;
    float ownModulation (int sampleIndex) const noexcept;
    float macroLinkTerm (int sampleIndex) const noexcept;
    float currentRaw() const noexcept { return rawParameter->load (std::memory_order_relaxed); }

    // True while `value` is the unmodulated `rawValue` that readImmediate last worked out
    // with no mapping; whatever else writes `value` or rescans the mappings clears it.
    bool settled = false;
};

// The 376 modulatable parameters on their fixed target slots.
class ParamCache
{
public:
    static constexpr int numEntries = 376;
    static constexpr int firstMagnetSlot = 256;
    static constexpr int magnetProperties = 15;
    static constexpr int firstMagMacroSlot = 208;
    static constexpr int numMagMacros = 14;
    static constexpr int numMagnets = 8;
    static constexpr int maxIdLength = 32;

    ParamCache();

    // Message thread, never while blocks run: binds every entry to its parameter and slot.
    void init (juce::AudioProcessorValueTreeState& state, double sampleRate, ModulationRouter* modRouter);

    // No allocation: a binary search in a table built at construction.
    ParamCacheEntry* getEntry (const char* parameterId) noexcept;
    ParamCacheEntry* getEntry (const juce::String& parameterId) noexcept { return getEntry (parameterId.toRawUTF8()); }

    ParamCacheEntry& entryForSlot (int slot) noexcept { return entries[(size_t) slot]; }

    // Parameter ID of a slot, or nullptr outside 0..375.
    static const char* idForSlot (int slot) noexcept;
    // Slot of a parameter ID, or -1.
    static int slotForId (const char* parameterId) noexcept;

    void readAll() noexcept;
    void deactivateAll() noexcept;
    void forwardMacroModulation (ModulationRouter& router, const bool* invert) noexcept;

    // The router's count of mapping edits, or 0 without a router.
    uint32_t mappingGeneration() const noexcept { return boundRouter != nullptr ? boundRouter->mappingGeneration() : 0; }
    bool hasRouter() const noexcept { return boundRouter != nullptr; }

    // A fixed group of entries read together once a block. Once every one of them held its block
    // value, awake by no reader, they all keep it while no raw value moved, the cache counted no
    // edit and the router no mapping edit: a look at each raw value and two counts. Each noting
    // counts a new revision, never 0: values copied while the group held at one revision stand for
    // as long as it holds at that revision.
    struct HeldState
    {
        bool held = false;
        uint32_t revision = 0;     // 0 before the first noting
        bool withinRefreshed = false;   // every entry is one of the processor's refreshed entries
        int size = 0;
        int unheld = 0;            // the entry that last kept the group from holding: looked at first
        uint32_t edits = 0;
        uint32_t generation = 0;
    };
    template <int Capacity>
    struct HeldGroupOf : HeldState
    {
        static constexpr int maxEntries = Capacity;
        std::array<const std::atomic<float>*, maxEntries> raws {};
        std::array<uint32_t, maxEntries> bits {};
    };
    using HeldGroup = HeldGroupOf<112>;

    template <int Capacity>
    bool holds (const HeldGroupOf<Capacity>& group) const noexcept
    {
        if (! group.held || group.edits != edits.load (std::memory_order_relaxed)
            || group.generation != mappingGeneration())
            return false;
        // Noted at the same edits as the refreshed group, the group noted the same raw values.
        if (group.withinRefreshed && refreshedLooked && refreshedHeld.held && refreshedHeld.edits == group.edits
            && refreshedHeld.generation == group.generation)
            return true;
        return rawsStand (group.raws.data(), group.bits.data(), group.size);
    }
    // Right after reading every entry's block value, with the mapping edits counted before those
    // reads: whether the group holds from here on.
    template <int Capacity>
    void noteHeld (HeldGroupOf<Capacity>& group, ParamCacheEntry* const* groupEntries, int count, uint32_t generation) noexcept
    {
        jassert (count <= Capacity);
        noteHeld (group, group.raws.data(), group.bits.data(), groupEntries, count, generation);
    }
    // The revision at which the group holds, or 0 while it may have changed.
    template <int Capacity>
    uint32_t heldRevision (const HeldGroupOf<Capacity>& group) const noexcept { return holds (group) ? group.revision : 0; }

    // The groups of block values every voice of a render pass reads alike, by VoiceGroup (engine/VoicePass.h).
    static constexpr int numPassGroups = 4;
    std::array<HeldGroup, numPassGroups> passGroups;

    // The processor's block, before its voices: its refreshed entries' block values, each read
    // unless the whole group holds. From then until endRefreshedBlock, a group noted at the same
    // counts whose raw values are all among theirs holds without a look at those values: they were
    // just compared, and a value moved during the block is taken at the next one.
    void refreshBlockValues (ParamCacheEntry* const* refreshed, int count, uint32_t generation,
                             bool tablesUnedited) noexcept;
    void endRefreshedBlock() noexcept { refreshedLooked = false; }
    HeldGroup refreshedHeld;   // the processor's refreshed entries

private:
    std::array<ParamCacheEntry, numEntries> entries;
    ModulationRouter* boundRouter = nullptr;
    std::atomic<uint32_t> edits { 0 };   // the entries' edit count
    bool refreshedLooked = false;        // within the processor's block, after its refreshed look
    static bool rawsStand (const std::atomic<float>* const* raws, const uint32_t* bits, int size) noexcept;
    void noteHeld (HeldState& group, const std::atomic<float>** raws, uint32_t* bits, ParamCacheEntry* const* groupEntries,
                   int count, uint32_t generation) noexcept;
    // What forwardMacroModulation last wrote: modulated macros and inverted magnets, one bit each.
    bool macroLinksWritten = false;
    uint32_t writtenModulatedMacros = 0;
    uint32_t writtenInvertedMagnets = 0;
    uint64_t writtenInvertBytes = 0;   // the flags as last given, one byte per magnet
    // The mapping edits when the macros' mappings were last counted, and on which router.
    const ModulationRouter* countedRouter = nullptr;
    uint32_t countedGeneration = 0;
};
