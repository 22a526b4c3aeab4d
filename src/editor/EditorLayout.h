#pragma once

#include <JuceHeader.h>
#include <array>
#include <vector>
#include "controls/PluginWindow.h"
#include "controls/SpawnDropZone.h"
#include "editor/RackState.h"

// The editor's geometry as pure functions: sizes and codes in, rectangles, counts
// and texts out. The editor's resized() only applies them.
namespace EditorLayout
{
    inline constexpr int defaultWidth = 800;
    inline constexpr int defaultHeight = 700;
    // The frame's resize corner keeps to the same limits.
    inline constexpr int minWidth = PluginWindow::minWidth;
    inline constexpr int minHeight = PluginWindow::minHeight;
    inline constexpr int maxWidth = PluginWindow::maxWidth;
    inline constexpr int maxHeight = PluginWindow::maxHeight;

    // The grid the constructor starts with; the first layout pass sets the real one.
    inline constexpr int initialColumns = 11;
    inline constexpr int initialRows = 7;

    inline constexpr int columns = 25;
    inline constexpr int fixedRows = 12;
    inline constexpr int firstRackRow = fixedRows;
    inline constexpr int firstRackColumn = 1;      // column 0 of the first rack row holds the spawn buttons
    inline constexpr int gridInset = 1;             // the grid leaves one pixel of the frame on each side

    // The waveform screen covers columns 0..21 of rows 1..8.
    inline constexpr int screenFirstRow = 1;
    inline constexpr int screenLastRow = 8;
    inline constexpr int screenLastColumn = 21;

    // Grid columns a module of a code takes in the rack; 0 for codes that place nothing.
    int moduleWidth (char code) noexcept;

    // The window size from the stored "windowWidth" and "windowHeight", within the limits (missing: the defaults).
    juce::Point<int> initialWindowSize (const juce::var& storedWidth, const juce::var& storedHeight);

    // Where the entries of a spawn order start and how many rack rows they fill (at least one).
    struct RackCell
    {
        int column = 0;
        int row = 0;
    };

    struct RackPlan
    {
        std::vector<RackCell> cells;    // one per entry: its first cell
        int rackRows = 1;
    };

    RackPlan planRack (const char* codes, int count);

    // A module's place in the drop zone's coordinates, for the insertion gaps.
    struct GapRecord
    {
        int position = 0;    // in the spawn order
        int left = 0;
        int right = 0;
        int top = 0;
    };

    // The gaps between the modules of each rack row, given the records in spawn order.
    std::vector<SpawnDropZone::RowGaps> rowGaps (const std::vector<GapRecord>& records, int zoneWidth, int cellHeight);

    // How a part of a module sits in its cell: filling it, in a half or in a quarter.
    enum class Fit
    {
        cell,
        upperHalf,
        lowerHalf,
        topLeft,
        topRight,
        bottomLeft,
        bottomRight
    };

    juce::Rectangle<int> fitInCell (juce::Rectangle<int> cell, Fit fit) noexcept;

    // The "SET", "SAVE" and INFO buttons stacked in the first cell.
    std::array<juce::Rectangle<int>, 3> firstCellStack (juce::Rectangle<int> cell) noexcept;

    // "Mono", "L" and "R" inside the mono group of the given size.
    std::array<juce::Rectangle<int>, 3> monoGroupButtons (int width, int height) noexcept;
}
