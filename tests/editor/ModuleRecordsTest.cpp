#include "EditorFixture.h"
#include "editor/modules/RackModule.h"

#include <algorithm>
#include <map>
#include <set>

namespace ModuleRecordsTests
{

// The module kinds that keep their behaviour in records: what the editor's generic
// steps read from each record must hold for every kind in the table, since a wrong
// entry shows up only when that module is spawned, laid out or restored.

using ModuleRecords = EditorFixture;

TEST_F (ModuleRecords, EveryRecordFitsItsKindsColumnsAndItsKnobsFollowParameters)
{
    auto& e = open();
    std::set<char> codes;
    for (const auto& record : e.modules)
    {
        const auto name = std::string (1, record->code);
        EXPECT_TRUE (codes.insert (record->code).second) << "two records for " << name;
        const auto* kind = ModuleCatalogue::find (record->code);
        ASSERT_NE (kind, nullptr) << name;

        // A kind of several devices has a code, and so an instance, for each.
        int instances = 0;
        for (const auto& other : ModuleCatalogue::kinds)
            if (record->answers (other.code))
                instances += other.instances;

        // Each instance's parts take distinct places inside the kind's width, or the next module
        // overlaps them: a part that fills its cell has it alone, parts fitted into halves or
        // quarters share it, each in its own place. A kind without a rack cell (the scope's
        // window) places nothing.
        std::vector<const juce::Component*> placed;
        for (int instance = 0; instance < instances; ++instance)
        {
            const auto parts = record->parts (instance);
            EXPECT_EQ (parts.count > 0, kind->width > 0) << name << " " << instance;
            std::map<int, std::set<EditorLayout::Fit>> cells;
            for (const auto& part : parts)
            {
                ASSERT_NE (part.component, nullptr) << name;
                placed.push_back (part.component);
                EXPECT_EQ (part.component->getParentComponent(), &e.grid) << name;
                EXPECT_FALSE (part.component->isVisible()) << name << ": shown before its spawn";
                EXPECT_LE (part.column + part.span, kind->width) << name;
                for (int c = part.column; c < part.column + part.span; ++c)
                {
                    auto& fits = cells[c];
                    const bool whole = part.fit == EditorLayout::Fit::cell;
                    EXPECT_TRUE (fits.count (EditorLayout::Fit::cell) == 0 && ! (whole && ! fits.empty())
                                 && fits.insert (part.fit).second)
                        << name << " column " << c;
                }
            }
        }
        if (instances > 1)
            EXPECT_EQ (record->parts (instances).count, 0) << name << ": an instance out of range";

        // A knob whose parameter the tree lacks would never follow a restore; a knob of an
        // engine value has no parameter and so no modulation to show.
        std::set<juce::String> themeKeys;
        for (const auto& k : record->knobs())
        {
            if (k.parameterId.isNotEmpty())
                EXPECT_NE (processor->apvts.getParameter (k.parameterId), nullptr) << name << ": " << k.parameterId;
            else
                EXPECT_FALSE (k.showsModulation || k.refreshesArcs) << name << ": " << k.themeKey;
            EXPECT_NE (std::find (placed.begin(), placed.end(), k.knob), placed.end())
                << name << ": " << k.parameterId << k.themeKey << " has no place";
            if (k.themeKey.isNotEmpty())
                EXPECT_TRUE (themeKeys.insert (k.themeKey).second) << name << ": " << k.themeKey;
        }
        if (const auto presence = record->presenceId (0); presence.isNotEmpty())
            EXPECT_NE (processor->apvts.getParameter (presence), nullptr) << name << ": " << presence;

        // A record that joins a group the editor does not make, or under another name, keeps
        // its knobs out of every group: a colour chosen on them would recolour nothing else.
        if (const char* shared = record->sharedColourGroup())
        {
            const auto groups = e.colourGroupTable();
            const auto group = std::find_if (groups.begin(), groups.end(),
                                             [shared] (const auto& g) { return g.name == shared; });
            ASSERT_NE (group, groups.end()) << name << ": " << shared;
            for (const auto& k : record->knobs())
                EXPECT_TRUE (std::any_of (group->members.begin(), group->members.end(),
                                          [&k] (const auto& m) { return m.control == k.knob; }))
                    << name << ": " << k.themeKey;
        }
    }
}

TEST_F (ModuleRecords, EachRecordKindSpawnsShowsItsPartsAndDespawnsCleanly)
{
    auto& e = open();
    for (const auto& record : e.modules)
    {
        const auto name = std::string (1, record->code);
        e.spawnModule (record->code, 0);
        ASSERT_EQ (e.rack.order.count, 1) << name;
        EXPECT_EQ (e.rack.order.codes[0], record->code) << name;
        for (const auto& part : record->parts (0))
            EXPECT_TRUE (part.component->isVisible()) << name;

        // Any code of the sources spawns the next device, so only a kind with one code spawns once.
        if (ModuleCatalogue::find (record->code)->instances == 1 && ModuleCode::sourceIndex (record->code) < 0)
        {
            e.spawnModule (record->code, 0);
            EXPECT_EQ (e.rack.order.count, 1) << name << ": a single module spawns once";
        }

        e.despawnModule (record->code, 0);
        EXPECT_EQ (e.rack.order.count, 0) << name;
        EXPECT_FALSE (e.rack.isSpawned (record->code)) << name;
        for (const auto& part : record->parts (0))
            EXPECT_FALSE (part.component->isVisible()) << name;
    }
}

} // namespace ModuleRecordsTests
