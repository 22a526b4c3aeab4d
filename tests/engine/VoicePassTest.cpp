#include "engine/EngineFixture.h"
#include "engine/EnvCompute.h"
#include "engine/FollowedParams.h"
#include "engine/VoicePass.h"

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace VoicePassTests
{

// A stage's reads of one of the pass groups, held or made afresh.
template <size_t N>
struct GroupStage
{
    FollowedParams<N> followed;
    GroupReads reads;

    bool read (ParamCache& cache, VoicePass* pass, VoiceGroup which) noexcept
    {
        auto readAll = [this] { followed.readAll(); };
        return reads.read (cache, pass, which, followed.boundEntries(), (int) N, readAll);
    }
};

template <size_t N>
testing::AssertionResult same (const GroupStage<N>& stage, const FollowedParams<N>& plain, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::bit_cast<uint32_t> (stage.followed[i]) != std::bit_cast<uint32_t> (plain[i])
            || stage.followed.isActive (i) != plain.isActive (i))
            return testing::AssertionFailure() << "entry " << i << ": " << stage.followed[i] << " against " << plain[i];
    return testing::AssertionSuccess();
}

// The voice filter stages' block reads, kept while their group holds at the revision they were
// read at. Voices reading that way must hold, block by block, exactly the values and flags of
// voices that read every entry, across edits, modulation starting and stopping, a preset's worth
// of knobs moving, voices falling silent and coming back, and voices rendered outside a pass.
TEST (VoicePass, KeptReadsMatchReadingEveryEntryAcrossEditsAndPasses)
{
    struct Edit
    {
        const char* name;
        std::function<void (EngineFixture&)> apply;
    };
    const auto mapping = [] (EngineFixture& f, const char* id, bool on) { f.map (EnvCompute::env1Source, id, on); };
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
    // How each voice reads in a block: not at all, in the block's pass or outside any.
    enum Reads { silent, inPass, alone };
    const std::array<std::array<Reads, 3>, 5> passes { {
        { inPass, inPass, inPass },
        { silent, inPass, inPass },
        { alone, alone, silent },
        { silent, silent, inPass },
        { inPass, silent, inPass },
    } };

    // Both stages' reads: the filter's nine with one read per block only, the pre-filter's five.
    constexpr std::array<const char*, 9> filterIds { "filterCutoff", "filterReso", "filterDrive", "filterMorph",
                                                     "filterSlope", "filterDryWet", "filterVowel",
                                                     "filterFormantShift", "envDepth2" };
    constexpr std::array<const char*, 5> preFilterIds { "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" };

    EngineFixture f (48000.0, 32);
    std::array<GroupStage<9>, 3> filters;
    std::array<GroupStage<5>, 3> preFilters;
    std::array<FollowedParams<9>, 3> plainFilters;
    std::array<FollowedParams<5>, 3> plainPreFilters;
    for (size_t k = 0; k < 3; ++k)
    {
        filters[k].followed.bind (&f.paramCache(), filterIds, 8);
        plainFilters[k].bind (&f.paramCache(), filterIds, 8);
        preFilters[k].followed.bind (&f.paramCache(), preFilterIds);
        plainPreFilters[k].bind (&f.paramCache(), preFilterIds);
    }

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
        VoicePass voicePass;
        voicePass.lookAtGroups (f.paramCache());
        for (size_t k = 0; k < 3; ++k)
        {
            if (pass[k] == silent)
                continue;
            auto* in = pass[k] == inPass ? &voicePass : nullptr;
            plainFilters[k].readAll();
            const bool kept = filters[k].read (f.paramCache(), in, VoiceGroup::filter);
            EXPECT_TRUE (same (filters[k], plainFilters[k], filterIds.size())) << "voice " << k;

            plainPreFilters[k].readAll();
            preFilters[k].read (f.paramCache(), in, VoiceGroup::preFilter);
            EXPECT_TRUE (same (preFilters[k], plainPreFilters[k], preFilterIds.size())) << "voice " << k;
            passed += kept ? 1 : 0;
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

// Passes of two voices around an edit: a voice must never keep a value read before the edit once
// a pass begins after it, whether it sat out the passes that read and noted the group again, or
// the edit came from another thread while the pass ran.
TEST (VoicePass, NoVoiceKeepsAValueReadBeforeAnEdit)
{
    struct Case
    {
        const char* name;
        bool midPass;                         // the edit lands between the voices of a pass
        std::vector<std::vector<size_t>> after;   // the voices of each pass after the edit
    };
    const Case cases[] = {
        { "silent while the others read and noted the group", false, { { 1 }, { 1 }, { 1 }, { 0, 1 } } },
        { "silent for one noting only", false, { { 1 }, { 0 } } },
        { "the first voice silent", false, { { 1 }, { 0, 1 } } },
        { "both silent", false, { { 0, 1 } } },
        { "moved while a pass ran", true, { { 0, 1 } } },
        { "moved while a pass ran, then the later voice alone", true, { { 1 }, { 0, 1 } } },
    };
    constexpr std::array<const char*, 5> ids { "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" };
    constexpr size_t cutoff = 2;

    for (const auto& c : cases)
        for (const bool withRefresh : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (withRefresh ? ", the processor's refreshed look before" : ""));
            EngineFixture f (48000.0, 32);
            auto& cache = f.paramCache();
            std::array<GroupStage<ids.size()>, 2> voices;
            for (auto& v : voices)
                v.followed.bind (&cache, ids);
            std::array<ParamCacheEntry*, ids.size()> refreshed {};
            for (size_t i = 0; i < ids.size(); ++i)
                refreshed[i] = cache.getEntry (ids[i]);
            float value = 0.2f;
            auto edit = [&] { f.setRaw ("pfCutoff", value += 0.1f); };
            auto pass = [&] (const std::vector<size_t>& sounding, bool editMidPass)
            {
                if (withRefresh)
                    cache.refreshBlockValues (refreshed.data(), (int) refreshed.size(), f.router().mappingGeneration(), true);
                VoicePass voicePass;
                voicePass.lookAtGroups (cache);
                for (size_t k : sounding)
                {
                    voices[k].read (cache, &voicePass, VoiceGroup::preFilter);
                    if (editMidPass && k == sounding.front())
                        edit();
                }
                cache.endRefreshedBlock();
            };
            for (int b = 0; b < 4; ++b)
                pass ({ 0, 1 }, false);
            if (c.midPass)
                pass ({ 0, 1 }, true);
            else
                edit();
            for (const auto& sounding : c.after)
                pass (sounding, false);
            for (size_t k : c.after.back())
                EXPECT_EQ (voices[k].followed[cutoff], value) << "voice " << k;
        }
}

} // namespace VoicePassTests
