#include "engine/EngineFixture.h"
#include "engine/EnvCompute.h"
#include "engine/FollowedParams.h"

#include <bit>
#include <functional>

namespace FollowedParamsTests
{

// A stage keeps its followed values while every entry holds since its last block read: each
// edit between blocks must reach the next read as a fresh read of every entry would see it.
TEST (FollowedParams, HeldValuesFollowEveryEditBetweenBlocks)
{
    struct Edit
    {
        const char* name;
        std::function<void (EngineFixture&)> apply;
    };
    const auto mapCutoff = [] (EngineFixture& f, bool on)
    {
        const int slot = ParamCache::slotForId ("filterCutoff");
        if (on)
            f.router().addMapping (EnvCompute::env1Source, slot, 0.5f);
        else
            f.router().removeMapping (EnvCompute::env1Source, slot);
    };
    const Edit edits[] = {
        { "nothing", [] (EngineFixture&) {} },
        { "a knob moved", [] (EngineFixture& f) { f.setParam ("filterReso", 0.7f); } },
        { "a mapping added", [mapCutoff] (EngineFixture& f) { mapCutoff (f, true); } },
        { "a mapping removed", [mapCutoff] (EngineFixture& f) { mapCutoff (f, true); f.paramCache().entryForSlot (ParamCache::slotForId ("filterCutoff")).readImmediate(); mapCutoff (f, false); } },
    };
    constexpr std::array<const char*, 3> ids { "filterCutoff", "filterReso", "filterDryWet" };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        EngineFixture f (48000.0, 64);
        FollowedParams<ids.size()> followed;
        followed.bind (&f.paramCache(), ids);
        for (int b = 0; b < 3; ++b)
            followed.readBlock();
        edit.apply (f);
        followed.readBlock();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            auto* entry = f.paramCache().getEntry (ids[i]);
            EXPECT_EQ (std::bit_cast<uint32_t> (followed[i]), std::bit_cast<uint32_t> (entry->readImmediate())) << ids[i];
            EXPECT_EQ (followed.isActive (i), (bool) entry->active) << ids[i];
        }
    }
}

// The voices of a render pass share their block reads: the first checks the entries, the later
// ones keep their values while it found none changed. Every voice must see each edit between
// passes, also when the leading voice changes, and an entry read once per block is never followed.
TEST (FollowedParams, VoicesOfAPassSeeEveryEditBetweenPasses)
{
    struct Edit
    {
        const char* name;
        std::function<void (EngineFixture&)> apply;
    };
    const Edit edits[] = {
        { "nothing", [] (EngineFixture&) {} },
        { "a followed knob moved", [] (EngineFixture& f) { f.setParam ("filterReso", 0.7f); } },
        { "the block-read knob moved", [] (EngineFixture& f) { f.setParam ("envDepth2", 0.3f); } },
        { "a mapping added", [] (EngineFixture& f)
          { f.router().addMapping (EnvCompute::env1Source, ParamCache::slotForId ("filterCutoff"), 0.5f); } },
        { "a block-read mapping added", [] (EngineFixture& f)
          { f.router().addMapping (EnvCompute::env1Source, ParamCache::slotForId ("envDepth2"), 0.5f); } },
    };
    constexpr std::array<const char*, 3> ids { "filterCutoff", "filterReso", "envDepth2" };
    constexpr size_t numFollowed = 2;

    for (const auto& edit : edits)
        for (const size_t newLead : { 0u, 1u })
        {
            SCOPED_TRACE (std::string (edit.name) + (newLead == 0 ? "" : ", the first voice ended"));
            EngineFixture f (48000.0, 64);
            auto& shared = f.paramCache().filterReads;
            std::array<FollowedParams<ids.size()>, 3> voices;
            for (auto& v : voices)
                v.bind (&f.paramCache(), ids, numFollowed);
            // The pass's first voice leads.
            const auto pass = [&] (size_t first)
            {
                for (size_t k = first; k < voices.size(); ++k)
                    voices[k].readBlock (shared, k == first ? PassRole::leads : PassRole::follows);
            };
            for (int b = 0; b < 3; ++b)
                pass (0);
            edit.apply (f);
            pass (newLead);
            for (size_t k = newLead; k < voices.size(); ++k)
                for (size_t i = 0; i < ids.size(); ++i)
                {
                    auto* entry = f.paramCache().getEntry (ids[i]);
                    EXPECT_EQ (std::bit_cast<uint32_t> (voices[k][i]), std::bit_cast<uint32_t> (entry->readImmediate()))
                        << "voice " << k << ", " << ids[i];
                    EXPECT_EQ (voices[k].isActive (i), i < numFollowed && (bool) entry->active) << "voice " << k << ", " << ids[i];
                }
        }
}

} // namespace FollowedParamsTests
