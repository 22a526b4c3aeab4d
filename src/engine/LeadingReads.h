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

    void forget() noexcept { noted = followerKept = false; }

    // Audio thread: followed.readBlock (shared, role), the same result and the same state after.
    [[gnu::always_inline]] bool read (FollowedParams<N>& followed, ParamCache::SharedReads& shared, PassRole role) noexcept
    {
        return keptInPass (shared, role) || readAfresh (followed, shared, role);
    }

    // Audio thread: whether read would keep every value without a look, changing nothing.
    // A follower whose last read (a follower's too) kept its values keeps them while the
    // leader noted no change since: that read left the followed values known and seen at
    // the shared record's count, and nothing but this reads them.
    bool keptInPass (const ParamCache::SharedReads& shared, PassRole role) const noexcept
    {
        return role == PassRole::follows && followerKept && shared.changes == followerChanges;
    }

private:
    [[gnu::noinline]] bool readAfresh (FollowedParams<N>& followed, ParamCache::SharedReads& shared, PassRole role) noexcept
    {
        if (role != PassRole::leads || cache == nullptr)
        {
            // Another role's read may leave the followed state elsewhere: the group is noted anew.
            noted = false;
            const bool kept = followed.readBlock (shared, role);
            followerKept = kept && role == PassRole::follows;
            followerChanges = shared.changes;
            return kept;
        }
        followerKept = false;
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

    ParamCache* cache = nullptr;
    std::array<ParamCacheEntry*, N> entries {};
    ParamCache::HeldGroup group;
    uint32_t notedChanges = 0;   // the shared record's changes when the group was noted
    bool noted = false;
    uint32_t followerChanges = 0;   // the shared record's changes at the follower's last read
    bool followerKept = false;      // that read kept the values, and no other role read since
};
