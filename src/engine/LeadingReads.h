#pragma once

#include <array>
#include <cstdint>
#include "engine/FollowedParams.h"
#include "processor/ParamCache.h"

// A voice filter stage's block reads with the pass's leading voice looking at its entries as one
// held group. Once the leader's read left every entry holding its block value, idle, the read
// that follows keeps every value (and the shared record) while the group holds and no voice noted
// a change since: one packed look instead of a look at each entry.
template <size_t N>
class LeadingReads
{
public:
    // Preparing thread: the same cache and ids as the followed values.
    void bind (ParamCache* newCache, const std::array<const char*, N>& ids) noexcept
    {
        cache = newCache;
        for (size_t i = 0; i < N; ++i)
            entries[i] = cache != nullptr ? cache->getEntry (ids[i]) : nullptr;
        forget();
    }

    void forget() noexcept { noted = false; }

    // Audio thread: followed.readBlock (shared, role), the same result and the same state after.
    bool read (FollowedParams<N>& followed, ParamCache::SharedReads& shared, PassRole role) noexcept
    {
        if (role != PassRole::leads || cache == nullptr)
        {
            // Another role's read may leave the followed state elsewhere: the group is noted anew.
            noted = false;
            return followed.readBlock (shared, role);
        }
        if (noted && shared.changes == notedChanges && cache->holds (group))
            return true;
        // Counted before the read: an edit from here on shows as a new count.
        const uint32_t generation = cache->mappingGeneration();
        const bool kept = followed.readBlock (shared, role);
        // Without a router the followed values do not keep their reads.
        noted = cache->hasRouter();
        if (noted)
        {
            notedChanges = shared.changes;
            cache->noteHeld (group, entries.data(), (int) N, generation);
        }
        return kept;
    }

private:
    ParamCache* cache = nullptr;
    std::array<ParamCacheEntry*, N> entries {};
    ParamCache::HeldGroup group;
    uint32_t notedChanges = 0;   // the shared record's changes when the group was noted
    bool noted = false;
};
