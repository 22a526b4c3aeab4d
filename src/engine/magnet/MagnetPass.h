#pragma once

#include <array>
#include <cstdint>
#include "processor/ParamCache.h"

struct MagnetData;
struct MagPosModData;

// What the magnet engines of one render pass share. Filled once before the pass's first sounding
// voice (MagnetEngine::beginPass), after the display voice, whose reads may edit the entries, and
// read by every engine of the pass; an engine without one reads everything for itself.
struct MagnetPass
{
    static constexpr int numKnobs = 4;              // "panSplit", "oct2Up", "pan12", "pan12Detune"
    static constexpr int maxSetupEntries = 8 * 11 + 11;   // each magnet's properties, then the globals
    static constexpr int renoteInterval = 64;       // passes between notes while edits elsewhere break the group

    const ParamCache* cache = nullptr;   // the entries' cache; null when the pass shares nothing
    const MagnetData* records = nullptr;
    uint32_t magnets = 0;                // the records' existing magnets, whose entries the set-up covers

    // The set-up's entries that were idle and held their block value when noted, as one group: an
    // engine that worked its set-up out at the group's revision keeps it while the group holds there.
    // Awake entries stay out: each engine looks at those of its own set-up.
    ParamCache::HeldGroup setup;
    std::array<uint64_t, 2> grouped {};  // a bit per set-up entry in the group (or without a parameter)
    std::array<const ParamCacheEntry*, maxSetupEntries> awake {};   // awake when noted
    int numAwake = 0;
    bool complete = false;               // every entry was grouped or awake when noted
    int unheldPasses = 0;                // passes the group held entry by entry, edits elsewhere aside

    // The stereo knobs that held their block value, a bit each, and those values.
    ParamCache::HeldGroup knobGroup;
    std::array<float, numKnobs> knobs {};
    uint32_t heldKnobs = 0;

    // Whether these records' existing magnets took no per-voice position slot from these slot records.
    const MagPosModData* posMods = nullptr;
    bool slotless = false;

    bool groups (int index) const noexcept { return (grouped[(size_t) index / 64] >> (index % 64)) & 1u; }
};
