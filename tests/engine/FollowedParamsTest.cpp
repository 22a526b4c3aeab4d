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
    const auto mapCutoff = [] (EngineFixture& f, bool on) { f.map (EnvCompute::env1Source, "filterCutoff", on); };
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

} // namespace FollowedParamsTests
