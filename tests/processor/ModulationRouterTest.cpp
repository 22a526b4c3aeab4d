/*
 * Exercises the modulation router by itself, with no processor or audio. Mappings are added to and
 * taken from a target slot's fixed table, then read back position by position to show which
 * entries changed and which stayed. Other tests cover the limits on source and slot numbers, the
 * source names and colours, and a voice's own buffer taking the place of a shared one.
 */
#include <gtest/gtest.h>
#include "processor/ModulationRouter.h"

namespace ModulationRouterTests
{

namespace
{

// GoogleTest builds the fixture anew for each test, so mappings and colours set in one test cannot
// reach another.
class Router : public ::testing::Test
{
protected:
    std::unique_ptr<ModulationRouter> router = std::make_unique<ModulationRouter>();

    // Copies the whole table, inactive entries included, so an index in the result is a position
    // in the table. The slot must be in range, as getMappings returns null for one such as -1 and
    // the pointer is not checked here.
    std::vector<ModulationMapping> slot (int s) const
    {
        std::vector<ModulationMapping> out;
        const auto* table = router->getMappings (s);
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            out.push_back (table->get (i));
        return out;
    }
};

// Amounts are compared exactly, since a stored mapping should come back without any rounding.
bool same (const ModulationMapping& a, const ModulationMapping& b)
{
    return a.active == b.active && a.source == b.source && a.targetSlot == b.targetSlot && a.amount == b.amount;
}

} // namespace

TEST_F (Router, FullSlotRefusesAndStaysUnchanged)
{
    // Sources 0 to 7 take all eight positions. The assertion ends the test if one is refused,
    // because the next check needs a full table.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (router->addMapping (i, 7, 0.1f * (float) i));
    const auto before = slot (7);

    EXPECT_FALSE (router->addMapping (20, 7, 1.0f));
    const auto after = slot (7);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE (same (before[i], after[i])) << i;
    EXPECT_EQ (router->getMappingCount (7), 8);
}

TEST_F (Router, SameSourceTwiceCountsTwiceAndOneRemovalTakesTheFirst)
{
    ASSERT_TRUE (router->addMapping (2, 30, 0.25f));
    ASSERT_TRUE (router->addMapping (2, 30, 0.75f));
    EXPECT_EQ (router->getMappingCount (30), 2);

    EXPECT_TRUE (router->removeMapping (2, 30));
    EXPECT_EQ (router->getMappingCount (30), 1);
    // Removal leaves a gap at position 0, and the 0.75 mapping stays at position 1 instead of
    // moving up.
    const auto entries = slot (30);
    EXPECT_FALSE (entries[0].active);
    EXPECT_TRUE (same (entries[1], { true, 2, 30, 0.75f }));

    // A freed position is the next one taken.
    ASSERT_TRUE (router->addMapping (5, 30, -1.0f));
    EXPECT_TRUE (same (slot (30)[0], { true, 5, 30, -1.0f }));

    EXPECT_FALSE (router->removeMapping (9, 30));
}

TEST_F (Router, OutOfRangeSourcesAndSlotsAreRefused)
{
    struct Case { int source, slot; };
    // 43 and 400 are the first numbers past the end. Source 42 and slot 399, the last valid pair,
    // are accepted below.
    for (auto c : { Case { 43, 0 }, Case { -1, 0 }, Case { 0, 400 }, Case { 0, -1 } })
        EXPECT_FALSE (router->addMapping (c.source, c.slot, 1.0f)) << c.source << " " << c.slot;

    EXPECT_FALSE (router->removeMapping (0, 400));
    EXPECT_EQ (router->getMappingCount (400), 0);
    EXPECT_EQ (router->getMappings (-1), nullptr);
    EXPECT_TRUE (router->addMapping (42, 399, 1.0f));

    router->setSourcePosition (43, 1.0f);
    EXPECT_EQ (router->getSourcePosition (43), 0.0f);
    router->setSourcePosition (13, 0.6f);
    EXPECT_EQ (router->getSourcePosition (13), 0.6f);
}

TEST_F (Router, ClearsBySlotBySourceAndAll)
{
    router->addMapping (1, 10, 1.0f);
    router->addMapping (2, 10, 1.0f);
    router->addMapping (1, 11, 1.0f);
    router->addMapping (3, 12, 1.0f);

    // Source 1 feeds slots 10 and 11, so slot 10 keeps only source 2's mapping and slot 11 ends up
    // empty.
    router->clearMappingsForSource (1);
    EXPECT_EQ (router->getMappingCount (10), 1);
    EXPECT_EQ (router->getMappingCount (11), 0);

    router->clearMappingsForParam (10);
    EXPECT_EQ (router->getMappingCount (10), 0);
    EXPECT_EQ (router->getMappingCount (12), 1);

    router->clearAllMappings();
    EXPECT_EQ (router->getMappingCount (12), 0);
}

TEST_F (Router, SourceNamesAndColours)
{
    // The numbering has gaps: LFO1 is 2 but LFO2 is 5, and ENV2 is 1 but ENV3 is 14. Numbers 3 and
    // 4, like those out of range, get "Src" and the number.
    const std::pair<int, const char*> names[] = {
        { 0, "ENV1" }, { 1, "ENV2" }, { 2, "LFO1" }, { 3, "Src3" }, { 4, "Src4" }, { 5, "LFO2" }, { 11, "LFO8" },
        { 12, "Macro" }, { 13, "Source1" }, { 14, "ENV3" }, { 19, "ENV8" }, { 20, "StepSeq1" }, { 27, "StepSeq8" },
        { 28, "WF1" }, { 31, "WF4" }, { 32, "Action1" }, { 39, "Action8" }, { 40, "Source2" }, { 42, "Source4" },
        { 43, "Src43" }, { -1, "Src-1" },
    };
    for (auto [source, name] : names)
        EXPECT_EQ (ModulationRouter::getSourceName (source), juce::String (name)) << source;

    EXPECT_EQ (router->getSourceColour (7).getARGB(), 0xFF42A5F5u);
    EXPECT_EQ (router->getSourceColour (50).getARGB(), 0xFF42A5F5u);
    router->setSourceColour (7, juce::Colours::red);
    // Out of range, so it is ignored, and reading 43 still gives the default colour.
    router->setSourceColour (43, juce::Colours::red);
    EXPECT_EQ (router->getSourceColour (7), juce::Colours::red);
    EXPECT_EQ (router->getSourceColour (43).getARGB(), 0xFF42A5F5u);
}

TEST_F (Router, AssignModeAndVoiceRedirection)
{
    router->exitAssignMode();
    EXPECT_EQ (router->assignSource, -1);
    router->enterAssignMode (20);
    EXPECT_EQ (router->assignSource, 20);
    router->exitAssignMode();
    EXPECT_EQ (router->assignSource, -1);

    std::array<float, ModulationRouter::sourceBufferSize> voiceEnv {};
    voiceEnv[5] = 0.9f;
    router->sourceBuffers[15][5] = 0.1f;
    EXPECT_FLOAT_EQ (router->sourceSample (15, 5), 0.1f);
    // The router holds a pointer to this array, so the array must outlive the reads below. Sample
    // 5 of source 15 now comes from it, 0.9 in place of the shared buffer's 0.1.
    router->voiceSourceBuffers[3] = voiceEnv.data();
    EXPECT_FLOAT_EQ (router->sourceSample (15, 5), 0.9f);
    EXPECT_FLOAT_EQ (router->sourceSample (16, 5), 0.0f); // only source 15 is redirected
}

} // namespace ModulationRouterTests
