#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include "processor/ParamCache.h"

// A stage's parameters as it reads them: every value once at the start of the block, then
// per sample only the entries that were active then. A missing cache or entry keeps the
// value at 0.
template <size_t N>
class FollowedParams
{
public:
    // The preparing thread, or the audio thread when the chain picks up a new cache:
    // getEntry neither allocates nor locks. The entries from numFollowed on are read once per
    // block only, never per sample. The values at the indices in heldToKnob are the stage's
    // gains, held within their knobs' ranges (ParamCacheEntry::heldToKnob).
    void bind (ParamCache* newCache, const std::array<const char*, N>& ids, size_t numFollowed = N,
               std::initializer_list<size_t> heldToKnob = {}) noexcept
    {
        cache = newCache;
        for (size_t i = 0; i < N; ++i)
        {
            entries[i] = cache != nullptr ? cache->getEntry (ids[i]) : nullptr;
            lowest[i] = -std::numeric_limits<float>::infinity();
            highest[i] = std::numeric_limits<float>::infinity();
        }
        for (size_t i : heldToKnob)
            if (const auto* e = entries[i])
            {
                lowest[i] = e->minValue;
                highest[i] = e->maxValue;
            }
        followedCount = numFollowed;
        group.held = false;
    }

    ParamCache* getCache() const noexcept { return cache; }

    // Audio thread, start of block. While the entries hold as a group, noted after a read that
    // found every one of them held, idle, the values and flags stay as they are. Returns whether they did.
    bool readBlock() noexcept
    {
        if (cache != nullptr && cache->holds (group))
            return true;
        // Counted before the read: an edit from here on shows as a new count.
        const uint32_t generation = cache != nullptr ? cache->mappingGeneration() : 0;
        readAll();
        // Without a router the values do not keep their reads.
        if (cache != nullptr && cache->hasRouter())
            cache->noteHeld (group, entries.data(), (int) N, generation);
        return false;
    }

    // Audio thread: every value and flag read afresh, for a caller that knows they may have changed.
    void readAll() noexcept
    {
        numActive = 0;
        for (size_t i = 0; i < N; ++i)
        {
            active[i] = false;
            if (auto* e = entries[i])
            {
                values[i] = std::clamp (e->readImmediate(), lowest[i], highest[i]);
                if (e->active && i < followedCount)
                {
                    active[i] = true;
                    activeIndices[numActive++] = i;
                }
            }
        }
    }

    // The entries, in the order of the ids bound.
    ParamCacheEntry* const* boundEntries() const noexcept { return entries.data(); }

    // Audio thread, before a sample: re-reads the entries that were active at the block's start.
    void readActive() noexcept
    {
        for (size_t j = 0; j < numActive; ++j)
        {
            const size_t i = activeIndices[j];
            values[i] = std::clamp (entries[i]->read(), lowest[i], highest[i]);
        }
    }

    bool anyActive() const noexcept { return numActive > 0; }
    bool isActive (size_t i) const noexcept { return active[i]; }
    bool has (size_t i) const noexcept { return entries[i] != nullptr; }
    float operator[] (size_t i) const noexcept { return values[i]; }

private:
    ParamCache* cache = nullptr;
    std::array<ParamCacheEntry*, N> entries {};
    std::array<float, N> values {};
    std::array<float, N> lowest {}, highest {};   // the knob's range of a held value, else unbounded
    std::array<bool, N> active {};
    std::array<size_t, N> activeIndices {};
    size_t numActive = 0;
    size_t followedCount = N;
    ParamCache::HeldGroupOf<(int) N> group;   // the entries, noted after a read that found them held
};
