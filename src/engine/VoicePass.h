#pragma once

#include <array>
#include <cstdint>
#include "engine/magnet/MagnetPass.h"
#include "processor/ParamCache.h"

class ModulationRouter;

// The groups of block values every voice of a render pass reads alike, each one of the cache's
// pass groups.
enum class VoiceGroup : uint8_t { envelopes, preFilter, filter, voiceValues };

// What Synth::renderVoices works out once per render pass, after the display voice, and hands to
// each sounding voice: facts of the pass, values every voice takes alike, and per group the
// revision at which it holds.
struct VoicePass
{
    int lastSounding = -1;   // the highest index of a voice sounding as the pass began
    // The highest indices of the voices that render a sub-block in the pass: of a base voice,
    // and of any other layer. Only the base block a layer or a later pass may read is kept.
    int lastBase = -1;
    int lastLayer = -1;

    uint32_t perVoiceLfos = 0;    // the LFOs switched to run per voice, one bit each
    // The pitch inputs, as bits, while the "pitch" entry holds its block value.
    bool pitchHeld = false;
    uint32_t pitchBits = 0, octaveShiftBits = 0, unisonDetuneBits = 0;
    // The extra oscillators that may add to a voice and the main gain they set: the block loop
    // hands every voice the same values.
    uint32_t extrasAdding = 0;
    float extrasMainGain = 1.0f;

    // The router a voice left pointed at its envelope rows: the next voice points it at its
    // own, and the pass's end clears it once rather than every voice after itself.
    ModulationRouter* attachedRouter = nullptr;

    // Per group, the revision at which it holds, or 0 while it may have changed. A voice that
    // notes a group in the pass sets it, so that the voices after it keep what they read then.
    std::array<uint32_t, ParamCache::numPassGroups> heldAt {};

    // What the magnet engines of the pass share, worked out before its first sounding voice.
    MagnetPass magnets;

    // As the pass begins: the revision at which each group holds.
    void lookAtGroups (const ParamCache& cache) noexcept
    {
        for (size_t g = 0; g < heldAt.size(); ++g)
            heldAt[g] = cache.heldRevision (cache.passGroups[g]);
    }
};

// A stage's reads of one of the pass groups: they stand while the group holds at the revision
// they were made at, a compare of two counts. A stage outside a pass looks at the group itself.
class GroupReads
{
public:
    void forget() noexcept { readAt = 0; }

    // Audio thread: true when the last reads stand; otherwise makes them with `readAll` and
    // returns false.
    template <typename ReadAll>
    [[gnu::always_inline]] bool read (ParamCache& cache, VoicePass* pass, VoiceGroup which,
                                      ParamCacheEntry* const* entries, int count, ReadAll&& readAll) noexcept
    {
        const uint32_t at = heldAt (cache, pass, which);
        if (stands (at))
            return true;
        readAfresh (cache, pass, which, at, entries, count, readAll);
        return false;
    }

    // The revision at which the group holds for this stage's reads, or 0.
    uint32_t heldAt (const ParamCache& cache, const VoicePass* pass, VoiceGroup which) const noexcept
    {
        return pass != nullptr ? pass->heldAt[(size_t) which] : cache.heldRevision (cache.passGroups[(size_t) which]);
    }
    bool stands (uint32_t at) const noexcept { return at != 0 && at == readAt; }
    // Whether the last reads were made while the group held: they are its held values.
    bool madeHeld() const noexcept { return readAt != 0; }

    // Whether read would find the last reads standing in this pass, with no look at the cache.
    bool standsInPass (const VoicePass* pass, VoiceGroup which) const noexcept
    {
        return pass != nullptr && stands (pass->heldAt[(size_t) which]);
    }

    // Right after reads made while the group held at `at` (0: it may have changed), with the
    // mapping edits counted before them: a group that may have changed is noted, and the pass
    // hears of it.
    void noteReads (ParamCache& cache, VoicePass* pass, VoiceGroup which, uint32_t at, ParamCacheEntry* const* entries,
                    int count, uint32_t generation) noexcept
    {
        if (at == 0 && cache.hasRouter())
        {
            auto& group = cache.passGroups[(size_t) which];
            cache.noteHeld (group, entries, count, generation);
            at = group.held ? group.revision : 0;
            if (pass != nullptr)
                pass->heldAt[(size_t) which] = at;
        }
        readAt = at;
    }

private:
    template <typename ReadAll>
    [[gnu::noinline]] void readAfresh (ParamCache& cache, VoicePass* pass, VoiceGroup which, uint32_t at,
                                       ParamCacheEntry* const* entries, int count, ReadAll& readAll) noexcept
    {
        // Counted before the read: an edit from here on shows as a new count.
        const uint32_t generation = cache.mappingGeneration();
        readAll();
        noteReads (cache, pass, which, at, entries, count, generation);
    }

    uint32_t readAt = 0;   // the revision the last reads were made at, 0 when not held then
};
