/*
 * Works out where the editor's parts go, in grid cells and whole pixels, without touching a
 * component. planRack flows the spawn order into rack rows by the widths from moduleWidth, and the
 * layout pass sizes its grid from that plan before it places the modules. Once the modules have
 * bounds, they come back as records to rowGaps, which derives the insertion gaps. The remaining
 * functions divide a rectangle into button or part areas in integer steps.
 */
#include "editor/EditorLayout.h"
#include "processor/StateRestore.h"

namespace
{
// Indexed by the code's character less "2"; every code between the listed ones is 0 wide.
constexpr std::array<int, ModuleCode::range> widthTable = []
{
    // The table is built at compile time, so a catalogue code outside ModuleCode's range stops the
    // build instead of writing past the end.
    std::array<int, ModuleCode::range> table {};
    for (const auto& kind : ModuleCatalogue::kinds)
        table[(size_t) (kind.code - ModuleCode::first)] = kind.width;
    return table;
}();

constexpr int gapMargin = 2;        // a row's outer gaps sit this far outside its first and last module
constexpr int minFirstLeft = 4;
constexpr int partInset = 1;        // halves and quarters keep one pixel free inside their cell
constexpr int minPartSide = 2;
constexpr int firstCellButtons = 3;
} // namespace

int EditorLayout::moduleWidth (char code) noexcept
{
    // This check has to precede the subtraction: a code below the first would become a huge index
    // once cast.
    if (code < ModuleCode::first || code > ModuleCode::last)
        return 0;
    return widthTable[(size_t) (code - ModuleCode::first)];
}

juce::Point<int> EditorLayout::initialWindowSize (const juce::var& storedWidth, const juce::var& storedHeight)
{
    // A side that is missing, no number, not finite or below the least reads as the default; one
    // beyond the most is held to it, as the editor's limits would hold a drag.
    auto side = [] (const juce::var& stored, int fallback, int least, int most)
    {
        const double v = StateRestore::finiteOr (stored, fallback);
        // The cap is applied while the value is still a double, so a huge stored number cannot
        // overflow the conversion to int.
        return v < least ? fallback : (int) std::min (v, (double) most);
    };
    return { side (storedWidth, defaultWidth, minWidth, maxWidth), side (storedHeight, defaultHeight, minHeight, maxHeight) };
}

EditorLayout::RackPlan EditorLayout::planRack (const char* codes, int count)
{
    RackPlan plan;
    plan.cells.reserve ((size_t) std::max (count, 0));

    int column = firstRackColumn;
    int row = firstRackRow;
    for (int i = 0; i < count; ++i)
    {
        const int width = moduleWidth (codes[i]);
        // A module is not split over two rows; one that does not fit moves whole to column 0 of
        // the next. Widths of 12, 12 and 3 start at columns 1 and 13 of row 12, then at column 0
        // of row 13.
        if (column + width > columns)
        {
            column = 0;
            ++row;
        }
        // An entry of width 0 gets a cell too, which keeps cells[i] matched to entry i of the
        // order.
        plan.cells.push_back ({ column, row });
        column += width;
    }
    plan.rackRows = row - firstRackRow + 1;
    return plan;
}

std::vector<SpawnDropZone::RowGaps> EditorLayout::rowGaps (const std::vector<GapRecord>& records, int zoneWidth,
                                                           int cellHeight)
{
    std::vector<SpawnDropZone::RowGaps> rows;
    const GapRecord* previous = nullptr;

    // Adds the gap after a row's last module. The end of a row shows only when the next one starts
    // or the records run out, hence the two calls.
    auto closeRow = [&]
    {
        if (previous == nullptr)
            return;
        auto& row = rows.back();
        row.gapPositions.push_back (std::min (zoneWidth - gapMargin, previous->right + gapMargin));
        row.insertIndices.push_back (previous->position + 1);
    };

    for (const auto& record : records)
    {
        if (previous == nullptr || record.top != previous->top)
        {
            closeRow();
            rows.push_back ({ record.top, cellHeight, {}, {} });
            rows.back().gapPositions.push_back (std::max (record.left, minFirstLeft) - gapMargin);
        }
        else
        {
            // Neighbours share one gap, halfway between them. In a zone 800 wide, modules at
            // 32..96 and 96..160 give gaps at 30, 96 and 162 with insert indices 0, 1 and 2.
            rows.back().gapPositions.push_back ((previous->right + record.left) / 2);
        }
        rows.back().insertIndices.push_back (record.position);
        previous = &record;
    }
    closeRow();
    return rows;
}

juce::Rectangle<int> EditorLayout::fitInCell (juce::Rectangle<int> r, Fit fit) noexcept
{
    const int halfHeight = r.getHeight() / 2;
    const int halfWidth = r.getWidth() / 2;
    const int x = r.getX() + partInset;
    const int y = r.getY() + partInset;
    // Raising the half to minPartSide before taking off the insets keeps the size from going
    // negative. A cell 41 high has a half of 20, so a half part is 18 high.
    const int halfCellHeight = std::max (halfHeight, minPartSide) - 2 * partInset;
    const int quarterWidth = std::max (halfWidth, minPartSide) - 2 * partInset;

    switch (fit)
    {
        case Fit::cell:        return r;
        case Fit::upperHalf:   return { x, y, std::max (r.getWidth() - 2 * partInset, 0), halfCellHeight };
        case Fit::lowerHalf:   return { x, y + halfHeight, std::max (r.getWidth() - 2 * partInset, 0), halfCellHeight };
        case Fit::topLeft:     return { x, y, quarterWidth, halfCellHeight };
        case Fit::topRight:    return { x + halfWidth, y, quarterWidth, halfCellHeight };
        case Fit::bottomLeft:  return { x, y + halfHeight, quarterWidth, halfCellHeight };
        case Fit::bottomRight: return { x + halfWidth, y + halfHeight, quarterWidth, halfCellHeight };
    }
    return r;
}

std::array<juce::Rectangle<int>, 3> EditorLayout::firstCellStack (juce::Rectangle<int> r) noexcept
{
    // The last button takes the remainder so that the stack fills the cell: a height of 50 gives
    // 16, 16 and 18.
    const int third = r.getHeight() / firstCellButtons;
    return { juce::Rectangle<int> { r.getX(), r.getY(), r.getWidth(), third },
             juce::Rectangle<int> { r.getX(), r.getY() + third, r.getWidth(), third },
             juce::Rectangle<int> { r.getX(), r.getY() + 2 * third, r.getWidth(), r.getHeight() - 2 * third } };
}

std::array<juce::Rectangle<int>, 3> EditorLayout::monoGroupButtons (int w, int h) noexcept
{
    const int half = h / 2;
    const int halfWidth = w / 2;
    // The lower row gets the odd pixel: a height of 41 gives 18 above and 19 below.
    const int lowerHeight = std::max (h - half - 2 * partInset, 0);
    return { juce::Rectangle<int> { partInset, partInset, std::max (w - 2 * partInset, 0), std::max (half - 2 * partInset, 0) },
             juce::Rectangle<int> { partInset, half + partInset, std::max (halfWidth - 2 * partInset, 0), lowerHeight },
             juce::Rectangle<int> { partInset + halfWidth, half + partInset, std::max (w - 2 * partInset - halfWidth, 0),
                                    lowerHeight } };
}
