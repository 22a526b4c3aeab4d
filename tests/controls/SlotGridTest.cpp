/*
 * Checks a grid that turns column, row and span into pixel bounds and remembers which component
 * sits in which cell. Cell size comes from the component's size and the grid size, and either may
 * change later. Placing sets the bounds at once and marks the covered cells, a resize repeats this
 * for the components still held, and clearing only forgets them.
 */
#include <gtest/gtest.h>
#include "controls/SlotGrid.h"

namespace SlotGridTests
{

namespace
{
using Rect = juce::Rectangle<int>;
} // namespace

TEST (SlotGrid, CellSizeFollowsTheBoundsWithAFloorOfEightPixels)
{
    struct Case { const char* name; int w, h, columns, rows; int cellW, cellH, strip; };
    // The pitch is the size divided by the count, rounded down, and a cell is one pixel less: 1000
    // / 25 = 40 gives 39. The name strip is 14 for cells 70 high but 11 for 40 and for 8, so it
    // stops shrinking at 11.
    const Case cases[] = {
        { "empty bounds", 0, 0, 25, 12, 8, 8, 11 },
        { "1000 wide, 25 columns", 1000, 0, 25, 12, 39, 8, 11 },
        { "1010 wide keeps the cells, 10 pixels spare", 1010, 0, 25, 12, 39, 8, 11 },
        { "298 high, 40 rows: pitch 7 raised to 9", 0, 298, 25, 40, 8, 8, 11 },
        { "cells 70 high: strip 14", 0, 71 * 12, 25, 12, 8, 70, 14 },
        { "cells 40 high: strip 11", 0, 41 * 12, 25, 12, 8, 40, 11 },
    };

    for (const auto& c : cases)
    {
        SlotGrid grid;
        grid.setSize (c.w, c.h);
        // The grid size is set after the component size, so the cells must be worked out again
        // here without another resize.
        grid.setGridSize (c.columns, c.rows);
        EXPECT_EQ (grid.getCellWidth(), c.cellW) << c.name;
        EXPECT_EQ (grid.getCellHeight(), c.cellH) << c.name;
        EXPECT_EQ (grid.getNameStripHeight(), c.strip) << c.name;
    }

    const SlotGrid fresh;
    EXPECT_EQ (fresh.getColumns(), 25);
    EXPECT_EQ (fresh.getRows(), 12);
    EXPECT_EQ (fresh.getCellWidth(), 8);
    EXPECT_EQ (fresh.getCellHeight(), 8);
    EXPECT_EQ (fresh.getNameStripHeight(), 11);
    EXPECT_TRUE (fresh.isSlotEmpty (24, 11));
}

TEST (SlotGrid, SizeIsAtLeastOneByOneAndIndicesStayInside)
{
    SlotGrid grid;
    // Indices run row by row: 11 * 25 + 24 = 299, the last of 300 cells.
    EXPECT_EQ (grid.slotIndex (24, 11), 299);
    EXPECT_EQ (grid.slotIndex (25, 0), -1);
    EXPECT_EQ (grid.slotIndex (0, 12), -1);
    EXPECT_EQ (grid.slotIndex (-1, 0), -1);

    grid.setGridSize (0, -3);
    EXPECT_EQ (grid.getColumns(), 1);
    EXPECT_EQ (grid.getRows(), 1);
    EXPECT_TRUE (grid.isSlotEmpty (0, 0));
    // A cell outside the grid counts as not empty, so asking for an empty cell also rules out
    // places that do not exist.
    EXPECT_FALSE (grid.isSlotEmpty (1, 0));
    EXPECT_EQ (grid.slotIndex (0, 0), 0);
}

TEST (SlotGrid, PlacingBoundsTheComponentAndMarksItsCells)
{
    SlotGrid grid;
    grid.setSize (1000, 480);                 // 25 x 12 cells of 39 x 39
    juce::Component a, b;

    grid.placeComponent (&a, 2, 1, 1);
    EXPECT_EQ (a.getBounds(), Rect (80, 40, 39, 39));
    EXPECT_FALSE (grid.isSlotEmpty (2, 1));

    // Span 3 at the second-last column: only the last column is covered, the bounds run on.
    grid.placeComponent (&b, 23, 0, 3);
    // The pitch is 40, so column 23 starts at 920 and three cells are 3 * 40 - 1 = 119 wide, which
    // ends past the grid's 1000.
    EXPECT_EQ (b.getBounds(), Rect (920, 0, 119, 39));
    EXPECT_EQ (grid.getEntry (23, 0).span, 3);
    // A covered cell has span 0 and is still not empty; the full span is kept in the head cell
    // alone.
    EXPECT_EQ (grid.getEntry (24, 0).span, 0);
    EXPECT_FALSE (grid.isSlotEmpty (24, 0));
    // The part of the span past the last column does not wrap into the next row.
    EXPECT_TRUE (grid.isSlotEmpty (0, 1));

    // Bad placings change nothing and move nothing.
    const auto before = a.getBounds();
    grid.placeComponent (nullptr, 5, 5, 1);
    grid.placeComponent (&a, -1, 0, 1);
    grid.placeComponent (&a, 0, -1, 1);
    grid.placeComponent (&a, 25, 0, 1);
    grid.placeComponent (&a, 0, 12, 1);
    EXPECT_EQ (a.getBounds(), before);
    // The cells nearest to the bad positions stay empty too, so a position outside is refused and
    // not moved to the edge.
    EXPECT_TRUE (grid.isSlotEmpty (5, 5));
    EXPECT_TRUE (grid.isSlotEmpty (0, 0));
    EXPECT_TRUE (grid.isSlotEmpty (24, 11));
}

TEST (SlotGrid, ClearingEmptiesTheCellAndItsSpanButLeavesTheComponent)
{
    SlotGrid grid;
    grid.setSize (1000, 480);
    juce::Component wide;
    grid.addAndMakeVisible (wide);
    grid.placeComponent (&wide, 4, 2, 4);

    // A covered cell: only it empties; the head keeps its span.
    grid.clearSlot (5, 2);
    EXPECT_TRUE (grid.isSlotEmpty (5, 2));
    EXPECT_FALSE (grid.isSlotEmpty (6, 2));
    EXPECT_EQ (grid.getEntry (4, 2).span, 4);

    grid.clearSlot (4, 2);
    // The head's span of 4 clears columns 4 to 7, including column 5, which was already empty.
    for (int c = 4; c < 8; ++c)
        EXPECT_TRUE (grid.isSlotEmpty (c, 2)) << c;
    EXPECT_EQ (wide.getBounds(), Rect (160, 80, 159, 39));
    EXPECT_TRUE (wide.isVisible());

    grid.clearSlot (25, 0);                   // outside: nothing
    grid.clearSlot (0, -1);
}

TEST (SlotGrid, ResizeReboundsOnlyPlacedComponents)
{
    SlotGrid grid;
    grid.setSize (1000, 480);
    juce::Component placed, forgotten;
    grid.placeComponent (&placed, 1, 1, 2);
    grid.placeComponent (&forgotten, 3, 3, 1);

    grid.setSize (500, 240);                  // cells 19 x 19
    EXPECT_EQ (placed.getBounds(), Rect (20, 20, 39, 19));
    EXPECT_EQ (forgotten.getBounds(), Rect (60, 60, 19, 19));

    // After a new grid size, nothing moves until it is placed again.
    grid.setGridSize (10, 10);
    grid.setSize (1000, 480);
    EXPECT_EQ (placed.getBounds(), Rect (20, 20, 39, 19));
    // Bounds can still be asked for: the pitch is now 100 by 48, so two columns are 2 * 100 - 1 =
    // 199 wide.
    EXPECT_EQ (grid.getSlotBounds (1, 1, 2), Rect (100, 48, 199, 47));
}

} // namespace SlotGridTests
