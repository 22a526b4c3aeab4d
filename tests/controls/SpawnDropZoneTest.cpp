#include <gtest/gtest.h>
#include "controls/SlotGrid.h"
#include "controls/SpawnDropZone.h"
#include "controls/SpawnSystem.h"

namespace SpawnDropZoneTests
{

namespace
{
using Details = juce::DragAndDropTarget::SourceDetails;
using Insertion = SpawnDropZone::InsertionPoint;

Details drag (const juce::String& description, int x, int y = 20)
{
    return Details (juce::var (description), nullptr, { x, y });
}

// One row 40 high with gaps at 0, 50 and 100 that insert at 2, 3 and 5.
struct Zone
{
    Zone()
    {
        zone.setSize (200, 40);
        zone.setRowGaps ({ { 0, 40, { 0, 50, 100 }, { 2, 3, 5 } } });
        zone.onDrop = [this] (int position, int insert) { drops.emplace_back (position, insert); };
    }

    SpawnDropZone zone;
    std::vector<std::pair<int, int>> drops;
};
} // namespace

TEST (SpawnDropZone, NearestGapOfTheNearestRowWithTiesToTheFirst)
{
    SpawnDropZone zone;
    EXPECT_EQ (zone.findInsertionPoint (10, 10), Insertion {});

    zone.setRowGaps ({ { 0, 40, { 0, 50, 100 }, { 2, 3, 5 } },
                       { 40, 40, { 0, 60 }, { 6 } },
                       { 80, 40, {}, {} } });
    struct Case { int x, y; Insertion expected; };
    const Case cases[] = {
        { 50, 20, { 0, 1, 3 } },
        { 25, 20, { 0, 0, 2 } },     // halfway between two gaps: the left one
        { 75, 10, { 0, 1, 3 } },
        { 500, -30, { 0, 2, 5 } },
        { 10, 40, { 0, 0, 2 } },     // halfway between two row centres: the upper row
        { 10, 41, { 1, 0, 6 } },
        { 59, 60, { 1, 1, -1 } },    // a gap without an insert index
        { 10, 100, {} },             // a row without gaps
    };
    for (const auto& c : cases)
        EXPECT_EQ (zone.findInsertionPoint (c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST (SpawnDropZone, DropsReportPositionAndInsertIndex)
{
    Zone z;
    EXPECT_TRUE (z.zone.isInterestedInDragSource (drag ("spawn:3", 0)));
    EXPECT_FALSE (z.zone.isInterestedInDragSource (drag ("foo", 0)));
    EXPECT_FALSE (z.zone.isInterestedInDragSource (drag ("xspawn:3", 0)));

    z.zone.itemDragEnter (drag ("spawn:3", 50));
    EXPECT_EQ (z.zone.getMarkerBounds(), juce::Rectangle<int> (49, 2, 3, 36));
    z.zone.itemDropped (drag ("spawn:3", 50));
    z.zone.itemDropped (drag ("spawn:", 100));
    z.zone.itemDropped (drag ("spawn:12", 0));
    z.zone.itemDropped (drag ("spawn:-2", 0));    // no such position: no call
    EXPECT_EQ (z.drops, (std::vector<std::pair<int, int>> { { 3, 3 }, { 0, 5 }, { 12, 2 } }));
    EXPECT_EQ (z.zone.getMarker(), Insertion {});
    EXPECT_TRUE (z.zone.getMarkerBounds().isEmpty());

    // Without rows the drop clears the marker and calls nothing.
    z.zone.itemDragEnter (drag ("spawn:3", 50));
    z.zone.setRowGaps ({});
    z.drops.clear();
    z.zone.itemDropped (drag ("spawn:3", 50));
    EXPECT_TRUE (z.drops.empty());
    EXPECT_EQ (z.zone.getMarker(), Insertion {});
}

TEST (SpawnDropZone, MarkerFollowsTheDragAndSurvivesRowChangesSafely)
{
    Zone z;
    z.zone.itemDragEnter (drag ("spawn:1", 95));
    EXPECT_EQ (z.zone.getMarker(), (Insertion { 0, 2, 5 }));
    z.zone.itemDragMove (drag ("spawn:1", 20));
    EXPECT_EQ (z.zone.getMarkerBounds(), juce::Rectangle<int> (-1, 2, 3, 36));

    // Rows that shrink under the marker: it shows nothing rather than a stale gap.
    z.zone.itemDragMove (drag ("spawn:1", 100));
    z.zone.setRowGaps ({ { 0, 40, { 0 }, { 0 } } });
    EXPECT_TRUE (z.zone.getMarkerBounds().isEmpty());

    z.zone.itemDragExit (drag ("spawn:1", 100));
    EXPECT_EQ (z.zone.getMarker(), Insertion {});
}

TEST (SpawnDropZone, TakesTheMouseOnlyInMoveModeAndNeverOverTheSpawnButtons)
{
    juce::Component rack;
    rack.setSize (400, 100);
    SlotGrid grid;
    SpawnSystem spawn (grid);
    SpawnDropZone zone;
    rack.addAndMakeVisible (spawn);
    rack.addAndMakeVisible (zone);
    spawn.setBounds (0, 60, 40, 40);
    zone.setBounds (0, 20, 400, 80);
    zone.setSpawnSystem (&spawn);

    // Neither move mode nor a drag: transparent.
    EXPECT_FALSE (zone.hitTest (200, 50));
    EXPECT_FALSE (zone.hitTest (10, 50));

    zone.moveModeActive = true;
    EXPECT_TRUE (zone.hitTest (200, 50));
    EXPECT_TRUE (zone.hitTest (40, 50));      // just right of the spawn buttons
    EXPECT_FALSE (zone.hitTest (0, 40));      // their top-left corner
    EXPECT_FALSE (zone.hitTest (39, 79));
    EXPECT_TRUE (zone.hitTest (10, 39));      // just above them

    // Before the editor has handed over the spawn buttons, the whole zone takes the mouse.
    zone.setSpawnSystem (nullptr);
    EXPECT_TRUE (zone.hitTest (10, 50));
}

} // namespace SpawnDropZoneTests
