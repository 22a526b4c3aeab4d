/*
 * Checks how a cached parameter entry adds router modulation to a raw parameter value, when it
 * falls idle and wakes, and how a group of entries is recognised as unchanged. The fixture gives
 * each test a newly prepared processor whose cache, router and raw values are linked. A test
 * writes raw values and source buffers directly, edits mappings, then reads the entry, per sample
 * with read or per block with readImmediate.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <set>

namespace ParamCacheTests
{

namespace
{

constexpr double rate = 44100.0;

// A processor gives the cache the real parameter tree and router.
class Cache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<ZelnProcessor>();
        processor->prepareToPlay (rate, 512);
    }

    // Stores straight into the parameter's atomic, in its own units and without clamping. The id
    // must exist, because the returned pointer is dereferenced unchecked.
    void setRaw (const char* id, float value) { processor->apvts.getRawParameterValue (id)->store (value); }
    ParamCacheEntry& entry (const char* id) { return *processor->paramCache.getEntry (id); }
    ModulationRouter& router() { return processor->router; }

    // Sets the per-sample buffer and the source position to one value, so a read gives the same
    // result whichever of the two it uses.
    void fillSource (int source, float value)
    {
        router().sourceBuffers[(size_t) source].fill (value);
        router().setSourcePosition (source, value);
    }

    // Declared before the processor, so it is constructed first, destroyed last and outlives it.
    TempHome home;
    std::unique_ptr<ZelnProcessor> processor;
};

} // namespace

TEST_F (Cache, EveryEntryHasItsOwnSlotAndUnknownIdsHaveNone)
{
    std::set<int> slots;
    for (int slot = 0; slot < ParamCache::numEntries; ++slot)
    {
        const char* id = ParamCache::idForSlot (slot);
        ASSERT_NE (id, nullptr);
        auto* e = processor->paramCache.getEntry (id);
        ASSERT_NE (e, nullptr) << id;
        EXPECT_EQ (e->targetSlot, slot) << id;
        EXPECT_NE (processor->apvts.getParameter (id), nullptr) << id;
        slots.insert (e->targetSlot);
    }
    EXPECT_EQ (slots.size(), 376u);

    // Fixed numbers catch a reordered table, which the loop above would accept because ids and
    // slots would move together. magForce0 at 256 and magFeedback7 at 375 enclose 120 slots, or 15
    // for each of eight indices.
    const std::pair<const char*, int> known[] = {
        { "pitch", 0 }, { "gain", 1 }, { "filterDryWet", 12 }, { "lfo1Speed", 27 }, { "lfo3Depth", 36 },
        { "lfo8Exp", 58 }, { "macro1", 59 }, { "reverbPreDelay", 70 }, { "attackCurve2", 82 },
        { "extraOsc5MainVol", 109 }, { "attack3", 116 }, { "releaseCurve8", 163 }, { "stepSeq7Smooth", 195 },
        { "warpX", 207 }, { "magMacroForce", 208 }, { "magMacroFx", 221 }, { "allSpeedDepth", 236 },
        { "wf4Smooth", 244 }, { "efFormantShift", 255 }, { "magForce0", 256 }, { "magSize0", 257 },
        { "magFeedback7", 375 },
    };
    for (auto [id, slot] : known)
        EXPECT_EQ (ParamCache::slotForId (id), slot) << id;

    // Several of these lie one past the end of a family, and mag0_exists is a real parameter that
    // the cache doesn't hold.
    for (const char* unknown : { "magForce8", "attack9", "mag0_exists", "", "lfo9Speed", "stepSeq8Speed" })
        EXPECT_EQ (processor->paramCache.getEntry (unknown), nullptr) << unknown;
}

TEST_F (Cache, OneMappingAddsSourceTimesAmountTimesRangeUnclamped)
{
    const int slot = ParamCache::slotForId ("filterCutoff");
    setRaw ("filterCutoff", 0.2f);
    fillSource (2, 0.4f);
    router().addMapping (2, slot, 0.5f);
    EXPECT_NEAR (entry ("filterCutoff").readImmediate(), 0.4f, 1e-6f);
    EXPECT_TRUE (entry ("filterCutoff").active);
    EXPECT_NEAR (entry ("filterCutoff").read(), 0.4f, 1e-6f);

    router().clearAllMappings();
    setRaw ("filterCutoff", 0.9f);
    fillSource (2, 0.5f);
    router().addMapping (2, slot, 1.0f);
    EXPECT_NEAR (entry ("filterCutoff").readImmediate(), 1.4f, 1e-6f);

    // Two mappings are read live and summed.
    router().addMapping (5, slot, -0.5f);
    fillSource (5, 0.2f);
    EXPECT_NEAR (entry ("filterCutoff").readImmediate(), 0.9f + 0.5f - 0.1f, 1e-6f);

    // Per-sample reads follow the router's sample cursor.
    router().clearAllMappings();
    router().addMapping (2, slot, 1.0f);
    router().sourceBuffers[2][7] = -0.3f;
    // This read picks up the mapping edits before the cursor moves. The next one must then use
    // sample 7 of the buffer: 0.9 + 1.0 * -0.3 = 0.6.
    entry ("filterCutoff").readImmediate();
    router().currentSample = 7;
    EXPECT_NEAR (entry ("filterCutoff").read(), 0.6f, 1e-6f);
    router().currentSample = 0;
}

TEST_F (Cache, MacroLinkIsScaledByHeadroomAndNeverAmplified)
{
    struct Case { float raw; bool inverted; float expected; };
    // The figures fit a shift of 4 * min (t, abs (L)), where 4 is the width of the -2 to 2 range,
    // t is 0.2 * headroom and L is the summed macro modulation. That gives 1.5 + 0.4 = 1.9, -1.5 +
    // 1.6 = 0.1 and 1.5 - 1.6 = -0.1.
    const Case cases[] = {
        { 1.5f, false, 1.9f },   // headroom 0.5: t = 0.1 < 0.4
        { -1.5f, false, 0.1f },  // headroom 3.5: t = 0.7 > 0.4, so 0.4
        { 1.5f, true, -0.1f },   // reversed magnet: L = -0.4 with headroom 3.5
    };

    router().addMapping (2, ParamCache::slotForId ("magMacroForce"), 1.0f);
    router().addMapping (5, ParamCache::slotForId ("magMacroForce"), -0.5f);
    fillSource (2, 0.6f);
    fillSource (5, 0.4f);  // 0.6 - 0.2 = 0.4

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        bool invert[8] {};
        invert[3] = c.inverted;
        processor->paramCache.forwardMacroModulation (router(), invert);
        EXPECT_TRUE (entry ("magForce3").macroLinked);
        // Set after the link is made, so the read has to take headroom from the current raw value,
        // not from one saved while forwarding.
        setRaw ("magForce3", c.raw);
        EXPECT_NEAR (entry ("magForce3").read(), c.expected, 1e-5f);
    }

    // Without modulation on the Size macro its magnets are unlinked, whatever the others do.
    EXPECT_FALSE (entry ("magSize0").macroLinked);
    // Plants a stale link by hand. Forwarding must clear both the flag and the pointer, even
    // though the Force macro still has mappings.
    entry ("magSize5").macroLink = &entry ("magMacroSize");
    entry ("magSize5").macroLinked = true;
    processor->paramCache.forwardMacroModulation (router(), nullptr);
    EXPECT_FALSE (entry ("magSize5").macroLinked);
    EXPECT_EQ (entry ("magSize5").macroLink, nullptr);
}

TEST_F (Cache, IdleEntryWakesOnChangeAndSleepsWithinTwoCheckPeriods)
{
    auto& e = entry ("pitch");
    EXPECT_FALSE (e.active);
    EXPECT_EQ (e.read(), 0.0f);

    setRaw ("pitch", 3.0f);
    EXPECT_EQ (e.read(), 3.0f);
    EXPECT_TRUE (e.active);

    const int period = (int) (2.0 * rate);
    int reads = 0;
    // The cap ends the loop if the entry stays awake. The waking read above isn't counted, hence
    // the lower bound of period - 1; the upper bound leaves room for a second period, because the
    // change itself falls in the first.
    while (e.active && reads < 3 * period)
    {
        e.read();
        ++reads;
    }
    EXPECT_FALSE (e.active);
    EXPECT_GE (reads, period - 1);
    EXPECT_LE (reads, 2 * period);

    // readImmediate of an unmodulated entry leaves it asleep.
    e.readImmediate();
    EXPECT_FALSE (e.active);
}

TEST_F (Cache, IdleEntryPicksUpANewMappingWithinARefreshPeriod)
{
    auto& e = entry ("gain");
    fillSource (2, 1.0f);
    // Slot 1 is gain. Adding a mapping doesn't wake the entry; the idle reads below find it, after
    // at most idleRefreshPeriod of them.
    router().addMapping (2, 1, 0.25f);
    EXPECT_FALSE (e.active);

    int reads = 0;
    while (! e.active && reads < 5000)
    {
        e.read();
        ++reads;
    }
    EXPECT_TRUE (e.active);
    EXPECT_LE (reads, ParamCacheEntry::idleRefreshPeriod);
    EXPECT_NEAR (e.read(), 0.5f + 0.25f, 1e-6f);
}

TEST_F (Cache, DeactivateAllSparesTheListedEntriesAndForcesARefresh)
{
    for (const char* id : { "filterCutoff", "lfo3Depth", "wf2Depth", "sourceDepth" })
        entry (id).activate();

    fillSource (2, 1.0f);
    // The entry isn't read between this edit and deactivateAll, so the first idle read must
    // refresh to show it, without the wait allowed in the test above. The result is 1.0 + 1.0 *
    // -0.5 = 0.5.
    router().addMapping (2, ParamCache::slotForId ("filterCutoff"), -0.5f);
    processor->paramCache.deactivateAll();

    EXPECT_FALSE (entry ("filterCutoff").active);
    EXPECT_TRUE (entry ("lfo3Depth").active);
    EXPECT_TRUE (entry ("wf2Depth").active);
    EXPECT_TRUE (entry ("sourceDepth").active);

    // The first idle read refreshes the mapping cache at once.
    EXPECT_NEAR (entry ("filterCutoff").read(), 0.5f, 1e-6f);
    EXPECT_TRUE (entry ("filterCutoff").active);
}

TEST_F (Cache, ReadAllSkipsCurvesMacrosAndFollowers)
{
    setRaw ("attackCurve", 2.0f);
    setRaw ("magMacroSize", 0.5f);
    setRaw ("filterReso", 0.7f);
    processor->paramCache.readAll();
    EXPECT_FLOAT_EQ (entry ("filterReso").value, 0.7f);
    EXPECT_FLOAT_EQ (entry ("attackCurve").value, 1.0f);
    EXPECT_FLOAT_EQ (entry ("magMacroSize").value, 0.0f);
}

// The entry rescans its mapping table only after an edit; every kind of edit must count as one.
TEST_F (Cache, EveryMappingEditIsSeenByTheNextBlockRead)
{
    const int slot = ParamCache::slotForId ("filterCutoff");
    setRaw ("filterCutoff", 0.2f);
    fillSource (2, 0.4f);
    fillSource (5, 0.5f);

    struct Edit
    {
        const char* name;
        std::function<void (ModulationRouter&)> apply;
        float expected;
    };
    const Edit edits[] = {
        { "amount rewritten in place",
          [slot] (ModulationRouter& r)
          {
              // Changes the mapping through the table itself, not through a router method, and
              // must still count as an edit: 0.2 + 0.4 * -1.0 = -0.2.
              r.getMappingsMutable (slot)->update (0, [] (ModulationMapping& m) { m.amount = -1.0f; return true; });
          },
          0.2f - 0.4f },
        { "mapping removed", [slot] (ModulationRouter& r) { r.removeMapping (2, slot); }, 0.2f },
        { "source cleared", [] (ModulationRouter& r) { r.clearMappingsForSource (2); }, 0.2f },
        { "slot cleared", [slot] (ModulationRouter& r) { r.clearMappingsForParam (slot); }, 0.2f },
        { "all cleared", [] (ModulationRouter& r) { r.clearAllMappings(); }, 0.2f },
        { "second mapping added", [slot] (ModulationRouter& r) { r.addMapping (5, slot, 0.5f); },
          0.2f + 0.2f + 0.25f },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        router().clearAllMappings();
        router().addMapping (2, slot, 0.5f);
        // This read makes the entry cache the single mapping first. Without it the edit would be
        // part of the first scan and a missed change would go unnoticed.
        EXPECT_NEAR (entry ("filterCutoff").readImmediate(), 0.4f, 1e-6f);
        edit.apply (router());
        EXPECT_NEAR (entry ("filterCutoff").readImmediate(), edit.expected, 1e-6f);
    }
}

// A held group keeps holding only while every one of its raw values stays where it was noted:
// a move of any one, wherever it sits in the group, must end the hold, and moving it back
// restores it.
TEST_F (Cache, HeldGroupSeesAMoveOfAnyOneOfItsValues)
{
    std::vector<ParamCacheEntry*> pool;
    for (const char* prefix : { "attack", "decay", "sustain", "release", "attackCurve", "decayCurve" })
        for (int n = 1; n <= 8; ++n)
            pool.push_back (processor->paramCache.getEntry (juce::String (prefix) + (n == 1 ? juce::String() : juce::String (n))));
    for (auto* e : pool)
    {
        ASSERT_NE (e, nullptr);
        e->readImmediate();
    }

    auto& cache = processor->paramCache;
    // Sizes on both sides of multiples of eight cover full and partial batches; 48 is the whole
    // pool, six prefixes times eight.
    for (int size : { 1, 7, 8, 9, 16, 17, 33, 48 })
        for (int moved : { 0, size / 2, size - 1 })
        {
            SCOPED_TRACE (juce::String (size) + " entries, entry " + juce::String (moved));
            ParamCache::HeldGroup group;
            cache.noteHeld (group, pool.data(), size, router().mappingGeneration());
            ASSERT_TRUE (group.held);
            EXPECT_TRUE (cache.holds (group));

            auto* raw = pool[(size_t) moved]->rawParameter;
            const float before = raw->load();
            raw->store (before + 0.125f);
            EXPECT_FALSE (cache.holds (group));
            raw->store (before);
            EXPECT_TRUE (cache.holds (group));
        }
}

} // namespace ParamCacheTests
