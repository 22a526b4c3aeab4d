/*
 * Tests the editor's arithmetic and its rack bookkeeping as plain values. The layout half plans
 * module codes into grid cells, splits cells, places the drop gaps and picks a window size. The
 * rack half edits a SpawnOrder, turns it into text and parses it back, and tracks which instances
 * are taken. The two meet in the module catalogue, whose widths must agree with those the planner
 * uses; a code that the catalogue does not know takes no width.
 */
#include <gtest/gtest.h>
#include "editor/EditorLayout.h"
#include "editor/RackState.h"
#include "engine/EffectsChain.h"

namespace EditorLayoutTests
{

// The editor's pure geometry: no window, no editor.

namespace
{
EditorLayout::RackPlan plan (const std::string& codes)
{
    return EditorLayout::planRack (codes.data(), (int) codes.size());
}
} // namespace

TEST (EditorLayout, ModuleWidthsComeFromTheTableAndUnknownCodesTakeNothing)
{
    // O is a known module that takes no room, while [ stands right after Z in ASCII and tests the
    // edge of the letter range.
    const std::vector<std::pair<char, int>> cases { { '2', 1 }, { '3', 2 }, { 'S', 3 }, { '6', 3 }, { '8', 3 },
                                                    { 'A', 8 }, { 'B', 8 }, { 'C', 4 }, { 'D', 7 }, { 'E', 6 },
                                                    { 'L', 6 }, { 'N', 10 }, { 'Q', 10 }, { 'R', 4 }, { 'W', 3 },
                                                    { 'O', 0 }, { 'V', 0 }, { 'Z', 0 }, { '9', 0 }, { '1', 0 },
                                                    { '[', 0 }, { 'a', 0 }, { 0, 0 } };
    for (const auto& [code, width] : cases)
        EXPECT_EQ (EditorLayout::moduleWidth (code), width) << "code " << (int) code;
}

TEST (EditorLayout, ModulesFillRowsWithoutSplittingOne)
{
    // Three envelopes: the third does not fit after columns 1..20 and opens row 13.
    const auto envelopes = plan ("NNN");
    EXPECT_EQ (envelopes.rackRows, 2);
    EXPECT_EQ (EditorLayout::fixedRows + envelopes.rackRows, 14);
    ASSERT_EQ (envelopes.cells.size(), 3u);
    // The first rack row starts at column 1 because column 0 holds the spawn controls; row 13
    // starts at column 0. Ten columns each give 1 to 10 and 11 to 20, and 21 + 10 would pass the
    // 25 columns.
    EXPECT_EQ (envelopes.cells[0].column, 1);
    EXPECT_EQ (envelopes.cells[1].column, 11);
    EXPECT_EQ (envelopes.cells[2].column, 0);
    EXPECT_EQ (envelopes.cells[2].row, 13);

    // Four LFOs fill columns 1..24 exactly; a fifth starts the next row.
    const auto lfos = plan ("LLLLL");
    EXPECT_EQ (lfos.cells[3].column, 19);
    EXPECT_EQ (lfos.cells[3].column + EditorLayout::moduleWidth ('L') - 1, 24);
    EXPECT_EQ (lfos.cells[3].row, 12);
    EXPECT_EQ (lfos.cells[4].column, 0);
    EXPECT_EQ (lfos.cells[4].row, 13);
    EXPECT_EQ (plan ("LLLL").rackRows, 1);

    // The oscilloscope takes no place and adds no row; an empty rack still has its row.
    const auto scope = plan ("COC");
    // The Chorus covers 1 to 4, so the scope is planned at 5 with width 0 and the next Chorus
    // starts at 5 as well.
    EXPECT_EQ (scope.cells[1].column, 5);
    EXPECT_EQ (scope.cells[2].column, 5);
    EXPECT_EQ (plan ("").rackRows, 1);
}

TEST (EditorLayout, WindowSizeHoldsLargeValuesToTheLimitsAndReplacesSmallMissingOrUnusableOnes)
{
    struct Case
    {
        juce::var width, height;
        int expectedWidth, expectedHeight;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each side is judged alone. A width of 399 or a height of 250 gives way to the default, 800
    // or 700, while 400 x 300 stays. Values above 4000 or 3000 are held to that limit, even
    // 1.0e300, but infinity and NaN are no usable numbers and give the default. Text counts if all
    // of it is a number once the outer spaces are gone: " 1200 " does, "900 px" does not.
    const std::vector<Case> cases { { {}, {}, 800, 700 },           { 399, 1000, 800, 1000 },
                                    { 800, 250, 800, 700 },         { "abc", 700, 800, 700 },
                                    { 5000, 700, 4000, 700 },       { 400, 300, 400, 300 },
                                    { "1200", "900", 1200, 900 },   { 4000, 3000, 4000, 3000 },
                                    { "40000", "40000", 4000, 3000 }, { 1.0e300, 1.0e300, 4000, 3000 },
                                    { nan, nan, 800, 700 },         { inf, -inf, 800, 700 },
                                    { "nan", "inf", 800, 700 },     { " 1200 ", "900 px", 1200, 700 } };
    for (const auto& c : cases)
    {
        const auto size = EditorLayout::initialWindowSize (c.width, c.height);
        EXPECT_EQ (size.x, c.expectedWidth) << c.width.toString() << " x " << c.height.toString();
        EXPECT_EQ (size.y, c.expectedHeight) << c.width.toString() << " x " << c.height.toString();
    }
}

TEST (EditorLayout, RowGapsSitBetweenModulesAndAtTheRowEnds)
{
    // A Chorus at columns 1..4 and a Saturator at 5..6 with a cell pitch of 40 (cell 39).
    const auto rows = EditorLayout::rowGaps ({ { 0, 40, 199, 0 }, { 1, 200, 279, 0 } }, 999, 39);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].y, 0);
    EXPECT_EQ (rows[0].height, 39);
    // A gap is marked two pixels outside a row's first and last module: 40 - 2 = 38 and 279 + 2 =
    // 281. The insert index is the place in the order that a drop there would take.
    EXPECT_EQ (rows[0].gapPositions, (std::vector<int> { 38, 199, 281 }));
    EXPECT_EQ (rows[0].insertIndices, (std::vector<int> { 0, 1, 2 }));

    // A second row opens where the top changes; its first gap never goes below 2, the last stays inside.
    const auto two = EditorLayout::rowGaps ({ { 0, 40, 960, 0 }, { 1, 0, 996, 40 } }, 999, 39);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0].gapPositions, (std::vector<int> { 38, 962 }));
    EXPECT_EQ (two[0].insertIndices, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (two[1].y, 40);
    // 0 - 2 would lie outside, so the first gap is held at 2; 996 + 2 = 998 is held at 999 - 2 =
    // 997.
    EXPECT_EQ (two[1].gapPositions, (std::vector<int> { 2, 997 }));
    // Index 1 closes the first row and opens the second: both gaps stand for the same place in the
    // order.
    EXPECT_EQ (two[1].insertIndices, (std::vector<int> { 1, 2 }));

    EXPECT_TRUE (EditorLayout::rowGaps ({}, 999, 39).empty());
}

TEST (EditorLayout, PartsOfACellAndTheStackedButtons)
{
    using EditorLayout::Fit;
    const juce::Rectangle<int> cell { 100, 200, 30, 52 };
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::cell), cell);
    // Halves and quarters are inset by a pixel on each side: 52 / 2 - 2 = 24 high, and the lower
    // half starts at 200 + 26 + 1 = 227. A quarter is 30 / 2 - 2 = 13 wide.
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::upperHalf), juce::Rectangle<int> (101, 201, 28, 24));
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::lowerHalf), juce::Rectangle<int> (101, 227, 28, 24));
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::topLeft), juce::Rectangle<int> (101, 201, 13, 24));
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::topRight), juce::Rectangle<int> (116, 201, 13, 24));
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::bottomLeft), juce::Rectangle<int> (101, 227, 13, 24));
    EXPECT_EQ (EditorLayout::fitInCell (cell, Fit::bottomRight), juce::Rectangle<int> (116, 227, 13, 24));
    // Halving and insetting a single pixel would give a negative size; it is held at 0.
    EXPECT_EQ (EditorLayout::fitInCell ({ 0, 0, 1, 1 }, Fit::bottomRight), juce::Rectangle<int> (1, 1, 0, 0));

    const auto stack = EditorLayout::firstCellStack ({ 0, 0, 30, 52 });
    EXPECT_EQ (stack[0], juce::Rectangle<int> (0, 0, 30, 17));
    EXPECT_EQ (stack[1], juce::Rectangle<int> (0, 17, 30, 17));
    // 52 / 3 is 17, and the last button takes the remaining 18 so that the cell is filled.
    EXPECT_EQ (stack[2], juce::Rectangle<int> (0, 34, 30, 18));

    const auto mono = EditorLayout::monoGroupButtons (61, 52);
    EXPECT_EQ (mono[0], juce::Rectangle<int> (1, 1, 59, 24));
    EXPECT_EQ (mono[1], juce::Rectangle<int> (1, 27, 28, 24));
    // 61 is odd: the left button gets 30 - 2 = 28 pixels and the right one 31 - 2 = 29.
    EXPECT_EQ (mono[2], juce::Rectangle<int> (31, 27, 29, 24));
}

TEST (RackState, SpawnOrderTextAndMoves)
{
    SpawnOrder order;
    EXPECT_EQ (order.codesText(), "");
    EXPECT_EQ (order.indicesText(), "");
    order.append ('L', 0);
    order.append ('C', 0);
    order.append ('N', 2);
    EXPECT_EQ (order.codesText(), "L,C,N");
    EXPECT_EQ (order.indicesText(), "0,0,2");
    EXPECT_EQ (order.codesText (2), "L,C");

    // A drop next to the module itself, or of a module that does not exist, changes nothing.
    for (const auto& [from, to] : std::vector<std::pair<int, int>> { { 1, 1 }, { 1, 2 }, { -1, 0 }, { 3, 0 } })
        EXPECT_FALSE (order.move (from, to)) << from << " -> " << to;
    EXPECT_EQ (order.codesText(), "L,C,N");

    EXPECT_TRUE (order.move (0, 3));          // to the end
    EXPECT_EQ (order.codesText(), "C,N,L");
    EXPECT_TRUE (order.move (2, 0));          // to the front
    EXPECT_EQ (order.codesText(), "L,C,N");
    EXPECT_FALSE (order.move (2, 99));        // clamped to the end: next to itself
    EXPECT_EQ (order.codesText(), "L,C,N");
    // The target counts gaps in the order as it stands before the move. Gap 2 lies in front of N,
    // so L ends up at position 1, not 2.
    EXPECT_TRUE (order.move (0, 2));
    EXPECT_EQ (order.codesText(), "C,L,N");
    EXPECT_EQ (order.indicesText(), "0,0,2");

    EXPECT_EQ (order.lastPosition ('N', 2), 2);
    // Code and index both have to match: there is an N, but none with index 1.
    EXPECT_EQ (order.lastPosition ('N', 1), -1);
    order.removeAt (0);
    EXPECT_EQ (order.codesText(), "L,N");
    order.removeAt (5);
    EXPECT_EQ (order.count, 2);
}

TEST (RackState, OrderHoldsAtMostItsCapacityAndListsTheirRange)
{
    SpawnOrder order;
    for (int i = 0; i < SpawnOrder::capacity; ++i)
        EXPECT_TRUE (order.append ('O', 0));
    EXPECT_FALSE (order.append ('C', 0));
    EXPECT_EQ (order.count, SpawnOrder::capacity);

    // The list takes the numbers 0 to 5, each once: a repeat, 6 and -1 are refused.
    InstanceList lfos { RackState::numSpawnableLfos };
    EXPECT_TRUE (lfos.add (2));
    EXPECT_FALSE (lfos.add (2));
    EXPECT_FALSE (lfos.add (6));
    EXPECT_FALSE (lfos.add (-1));
    EXPECT_EQ (lfos.firstFree(), 0);
    EXPECT_TRUE (lfos.add (0));
    EXPECT_EQ (lfos.firstFree(), 1);
    // The latest one added counts as the last, not the highest: 2 went in first, then 0.
    EXPECT_EQ (lfos.last(), 0);
    EXPECT_TRUE (lfos.remove (2));
    EXPECT_FALSE (lfos.remove (2));
    EXPECT_EQ (lfos.count, 1);

    RackState rack;
    EXPECT_FALSE (rack.isSpawned ('C'));
    rack.setSpawned ('C', true);
    rack.setSpawned ('[', true);
    EXPECT_TRUE (rack.isSpawned ('C'));
    EXPECT_FALSE (rack.isSpawned ('['));
    EXPECT_EQ (ModuleCode::sourceIndex ('S'), 0);
    EXPECT_EQ (ModuleCode::sourceIndex ('8'), 3);
    EXPECT_EQ (ModuleCode::sourceIndex ('C'), -1);
}

TEST (RackState, TheTextFormReadsBackEntryByEntry)
{
    struct Case
    {
        const char* label;
        juce::String codes, indices;
        std::vector<std::pair<char, int>> entries;
    };
    // A token that names no module still takes an entry, with code 0, so the indices after it stay
    // paired with their own codes: in L,,N the third index goes to N.
    const std::vector<Case> cases {
        { "empty", "", "", {} },
        { "no indices: the first free instance", "C,R", "", { { 'C', -1 }, { 'R', -1 } } },
        { "fewer indices than codes", "L,N,L", "0,4", { { 'L', 0 }, { 'N', 4 }, { 'L', -1 } } },
        { "a long token gives its first character", "LX", "1", { { 'L', 1 } } },
        { "an empty token names no module", "L,,N", "0,0,0", { { 'L', 0 }, { 0, 0 }, { 'N', 0 } } },
        { "a non-ASCII token names no module", juce::String (juce::CharPointer_UTF8 ("\xc3\xa4,C")), "0,0", { { 0, 0 }, { 'C', 0 } } },
        { "an index that is no number reads 0", "E,E", "x,-1", { { 'E', 0 }, { 'E', -1 } } },
    };
    for (const auto& c : cases)
    {
        const auto order = SpawnOrder::parse (c.codes, c.indices);
        ASSERT_EQ (order.count, (int) c.entries.size()) << c.label;
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            EXPECT_EQ (order.codes[i], c.entries[i].first) << c.label << " entry " << i;
            EXPECT_EQ (order.indices[i], c.entries[i].second) << c.label << " entry " << i;
        }
    }

    // Written and read again, an order is the same; a negative index keeps its sign.
    SpawnOrder order;
    order.append ('L', 0);
    order.append ('N', 1);
    order.append ('L', -1);
    EXPECT_EQ (order.codesText(), "L,N,L");
    EXPECT_EQ (order.indicesText(), "0,1,-1");
    const auto again = SpawnOrder::parse (order.codesText(), order.indicesText());
    EXPECT_EQ (again.codesText(), "L,N,L");
    EXPECT_EQ (again.indicesText(), "0,1,-1");

    // A stored order longer than the list keeps the first 128 entries.
    juce::StringArray codes, indices;
    for (int i = 0; i < 200; ++i)
    {
        codes.add ("C");
        // Each index is its position, so 127 in the last slot shows that the head of the long text
        // was kept and the tail dropped.
        indices.add (juce::String (i));
    }
    const auto longOrder = SpawnOrder::parse (codes.joinIntoString (","), indices.joinIntoString (","));
    EXPECT_EQ (longOrder.count, SpawnOrder::capacity);
    EXPECT_EQ (longOrder.indices[(size_t) SpawnOrder::capacity - 1], SpawnOrder::capacity - 1);
}

TEST (RackState, TheCatalogueGivesEveryKindItsInstancesWidthAndMenuEntry)
{
    struct Case
    {
        char code;
        int instances, width;
        const char* caption;
        // A null caption and id 0 mean that the kind has no menu entry under its own code; of the
        // two sources listed here S has one and 8 has none.
        int menuId;
    };
    const Case cases[] { { 'L', 6, 6, "LFO", 6 },       { 'N', 6, 10, "ENV", 9 },       { 'Q', 8, 10, "Step Seq", 15 },
                         { 'S', 1, 3, "Source", 11 },  { '8', 1, 3, nullptr, 0 },     { 'H', 3, 3, "Wave Follower", 29 },
                         { '3', 1, 2, "Saturator", 33 }, { 'G', 1, 1, "Main Vol", 28 }, { 'E', 5, 6, nullptr, 0 },
                         { 'Y', 8, 3, nullptr, 0 },    { 'O', 1, 0, nullptr, 0 } };
    for (const auto& c : cases)
    {
        const auto* kind = ModuleCatalogue::find (c.code);
        ASSERT_NE (kind, nullptr) << c.code;
        EXPECT_EQ (kind->instances, c.instances) << c.code;
        EXPECT_EQ (kind->width, c.width) << c.code;
        EXPECT_EQ (EditorLayout::moduleWidth (c.code), c.width) << c.code;
        // Wrapped in juce::String so that the texts are compared and not the pointers; a null
        // caption becomes an empty string on both sides.
        EXPECT_EQ (juce::String (kind->menuCaption), juce::String (c.caption)) << c.code;
        EXPECT_EQ (kind->menuId, c.menuId) << c.code;
    }
    // V lies inside the letter range but names no kind; the others lie outside A to Z.
    for (char code : { char (0), '0', '[', 'V', 'a' })
    {
        EXPECT_EQ (ModuleCatalogue::find (code), nullptr) << (int) code;
        EXPECT_EQ (EditorLayout::moduleWidth (code), 0) << (int) code;
    }

    // The effect modules are the chain's stage letters, less the freeze, which never stands in the order.
    for (char letter : EffectsChain::effectLetters)
        EXPECT_EQ (ModuleCatalogue::isEffect (letter), letter != 'Z') << letter;
    EXPECT_FALSE (ModuleCatalogue::isEffect ('L'));
}

} // namespace EditorLayoutTests
