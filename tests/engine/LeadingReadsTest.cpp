#include "engine/EngineFixture.h"
#include "engine/EnvCompute.h"
#include "engine/LeadingReads.h"

#include <bit>
#include <functional>
#include <random>
#include <string>

namespace LeadingReadsTests
{

// The voice filter stages' block reads: a pass's leading voice passes its read by while its entries
// hold as one group. Voices reading that way must keep, block by block, exactly the values, flags
// and "kept" answers of voices that read every entry, across edits, modulation starting and
// stopping, a preset's worth of knobs moving, and the leader changing or reading alone.
TEST (LeadingReads, VoicesMatchVoicesReadingEveryEntryAcrossEditsAndPasses)
{
    struct Edit
    {
        const char* name;
        std::function<void (EngineFixture&)> apply;
    };
    const auto mapping = [] (EngineFixture& f, const char* id, bool on)
    {
        const int slot = ParamCache::slotForId (id);
        if (on)
            f.router().addMapping (EnvCompute::env1Source, slot, 0.5f);
        else
            f.router().removeMapping (EnvCompute::env1Source, slot);
    };
    const Edit edits[] = {
        { "nothing", [] (EngineFixture&) {} },
        { "a knob moved", [] (EngineFixture& f) { f.setParam ("filterReso", f.raw ("filterReso") > 0.5f ? 0.2f : 0.7f); } },
        { "a knob moved and back", [] (EngineFixture& f)
          {
              const float was = f.raw ("filterDryWet");
              f.setRaw ("filterDryWet", 0.25f);
              f.setRaw ("filterDryWet", was);
          } },
        { "the mix went dry", [] (EngineFixture& f) { f.setParam ("filterDryWet", 0.0f); } },
        { "the mix came back", [] (EngineFixture& f) { f.setParam ("filterDryWet", 1.0f); } },
        { "the block-read knob moved", [] (EngineFixture& f) { f.setParam ("envDepth2", f.raw ("envDepth2") > 0.5f ? 0.3f : 0.9f); } },
        { "a mapping added", [mapping] (EngineFixture& f) { mapping (f, "filterCutoff", true); } },
        { "a mapping removed", [mapping] (EngineFixture& f) { mapping (f, "filterCutoff", false); } },
        { "a mapping removed", [mapping] (EngineFixture& f) { mapping (f, "filterCutoff", false); } },
        { "a block-read mapping added", [mapping] (EngineFixture& f) { mapping (f, "envDepth2", true); } },
        { "a block-read mapping removed", [mapping] (EngineFixture& f) { mapping (f, "envDepth2", false); } },
        { "a block-read mapping removed", [mapping] (EngineFixture& f) { mapping (f, "envDepth2", false); } },
        { "an entry woken", [] (EngineFixture& f) { f.entry ("filterMorph").activate(); } },
        { "a preset loaded", [] (EngineFixture& f)
          {
              f.setParam ("filterCutoff", 0.35f);
              f.setParam ("filterMorph", 0.6f);
              f.setParam ("filterSlope", 1.0f);
              f.setParam ("pfCutoff", -0.4f);
          } },
        { "the pre-filter turned on", [] (EngineFixture& f) { f.setParam ("pfCurvature", 0.5f); } },
        { "the pre-filter turned off", [] (EngineFixture& f) { f.setParam ("pfCurvature", 0.0f); } },
    };
    // Which voices read in a block: -1 not at all, else their role.
    constexpr int silent = -1;
    const std::array<std::array<int, 3>, 5> passes { {
        { (int) PassRole::leads, (int) PassRole::follows, (int) PassRole::follows },
        { silent, (int) PassRole::leads, (int) PassRole::follows },
        { (int) PassRole::alone, (int) PassRole::alone, silent },
        { silent, silent, (int) PassRole::leads },
        { (int) PassRole::leads, silent, (int) PassRole::follows },
    } };

    // Both stages' reads: the filter's nine with one read per block only, the pre-filter's five.
    constexpr std::array<const char*, 9> filterIds { "filterCutoff", "filterReso", "filterDrive", "filterMorph",
                                                     "filterSlope", "filterDryWet", "filterVowel",
                                                     "filterFormantShift", "envDepth2" };
    constexpr std::array<const char*, 5> preFilterIds { "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" };

    EngineFixture f (48000.0, 32);
    // The voices that pass reads by share one record, those that read every entry another.
    ParamCache::SharedReads leadingShared, plainShared, leadingPreShared, plainPreShared;
    std::array<FollowedParams<9>, 3> leadingVoices, plainVoices;
    std::array<LeadingReads<9>, 3> leaders;
    std::array<FollowedParams<5>, 3> leadingPre, plainPre;
    std::array<LeadingReads<5>, 3> preLeaders;
    for (size_t k = 0; k < 3; ++k)
    {
        leadingVoices[k].bind (&f.paramCache(), filterIds, 8);
        plainVoices[k].bind (&f.paramCache(), filterIds, 8);
        leaders[k].bind (&f.paramCache(), filterIds);
        leadingPre[k].bind (&f.paramCache(), preFilterIds);
        plainPre[k].bind (&f.paramCache(), preFilterIds);
        preLeaders[k].bind (&f.paramCache(), preFilterIds);
    }

    const auto same = [] (auto& a, auto& b, size_t count) -> testing::AssertionResult
    {
        for (size_t i = 0; i < count; ++i)
            if (std::bit_cast<uint32_t> (a[i]) != std::bit_cast<uint32_t> (b[i]) || a.isActive (i) != b.isActive (i))
                return testing::AssertionFailure() << "entry " << i << ": " << a[i] << " against " << b[i];
        return testing::AssertionSuccess();
    };

    std::array<ParamCacheEntry*, 5> refreshed {};
    for (size_t i = 0; i < refreshed.size(); ++i)
        refreshed[i] = f.paramCache().getEntry (preFilterIds[i]);
    // A woken entry falls idle again within a few blocks of the voices' sample reads.
    std::vector<ParamCacheEntry*> all;
    for (auto* id : filterIds)
        all.push_back (f.paramCache().getEntry (id));
    for (auto* e : refreshed)
        all.push_back (e);
    for (auto* e : all)
        e->idleLimit = 8 * 32;
    uint32_t lastTables = f.router().mappingGeneration() + 1;

    std::mt19937 gen (11);
    int passed = 0;
    for (int b = 0; b < 400; ++b)
    {
        // An edit every few blocks, held blocks between.
        const auto& edit = edits[b % 4 == 0 ? gen() % std::size (edits) : 0];
        const auto& pass = passes[gen() % passes.size()];
        SCOPED_TRACE ("block " + std::to_string (b) + ", after " + edit.name);
        edit.apply (f);
        // The processor's look at its refreshed entries before its voices, which the pre-filter's
        // group leans on.
        const uint32_t tables = f.router().mappingGeneration();
        f.paramCache().refreshBlockValues (refreshed.data(), (int) refreshed.size(), tables, tables == lastTables);
        lastTables = tables;
        for (size_t k = 0; k < 3; ++k)
        {
            if (pass[k] == silent)
                continue;
            const auto role = (PassRole) pass[k];
            const bool plainKept = plainVoices[k].readBlock (plainShared, role);
            const bool leadingKept = leaders[k].read (leadingVoices[k], leadingShared, role);
            EXPECT_EQ (leadingKept, plainKept) << "voice " << k;
            EXPECT_TRUE (same (leadingVoices[k], plainVoices[k], filterIds.size())) << "voice " << k;

            const bool plainPreKept = plainPre[k].readBlock (plainPreShared, role);
            const bool leadingPreKept = preLeaders[k].read (leadingPre[k], leadingPreShared, role);
            EXPECT_EQ (leadingPreKept, plainPreKept) << "voice " << k;
            EXPECT_TRUE (same (leadingPre[k], plainPre[k], preFilterIds.size())) << "voice " << k;
            passed += leadingKept ? 1 : 0;
        }
        f.paramCache().endRefreshedBlock();
        // The block's sample reads, as a voice takes them.
        for (auto* e : all)
            if (! e->countHeldReads (32))
                for (int i = 0; i < 32; ++i)
                    e->read();
    }
    // The sequence holds still often enough that the held look is taken.
    EXPECT_GT (passed, 100);
}

} // namespace LeadingReadsTests
