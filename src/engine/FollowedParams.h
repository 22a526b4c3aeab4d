#pragma once

#include <array>
#include <cstdint>
#include "processor/ParamCache.h"

// A master effect's parameters as the stage reads them: every value once at the start
// of the block, then per sample only the entries that were active then. A missing
// cache or entry keeps the value at 0.
template <size_t N>
class FollowedParams
{
public:
    // The preparing thread, or the audio thread when the chain picks up a new cache:
    // getEntry neither allocates nor locks. The entries from numFollowed on are read once per
    // block only, never per sample.
    void bind (ParamCache* newCache, const std::array<const char*, N>& ids, size_t numFollowed = N) noexcept
    {
        cache = newCache;
        for (size_t i = 0; i < N; ++i)
            entries[i] = cache != nullptr ? cache->getEntry (ids[i]) : nullptr;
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
                values[i] = e->readImmediate();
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
            values[activeIndices[j]] = entries[activeIndices[j]]->read();
    }

    bool anyActive() const noexcept { return numActive > 0; }
    bool isActive (size_t i) const noexcept { return active[i]; }
    bool has (size_t i) const noexcept { return entries[i] != nullptr; }
    float operator[] (size_t i) const noexcept { return values[i]; }

private:
    ParamCache* cache = nullptr;
    std::array<ParamCacheEntry*, N> entries {};
    std::array<float, N> values {};
    std::array<bool, N> active {};
    std::array<size_t, N> activeIndices {};
    size_t numActive = 0;
    size_t followedCount = N;
    ParamCache::HeldGroupOf<(int) N> group;   // the entries, noted after a read that found them held
};
