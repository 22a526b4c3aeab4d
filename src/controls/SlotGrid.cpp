/*
 * Keeps a row-major table of cells and turns column, row and span into pixel bounds. A component's
 * span is recorded at its first cell, the head, while the cells it covers are marked with span 0,
 * so resized() can re-bound each component from its head alone. The sizes from cellSizeFor() are
 * stored again on every resize and change of grid size. The table holds plain pointers, so a
 * component must be cleared from it before it is destroyed.
 */
#include "controls/SlotGrid.h"

SlotGrid::CellSize SlotGrid::cellSizeFor (int width, int height, int columns, int rows) noexcept
{
    CellSize size;
    // A grid 510 wide with 25 columns has a pitch of 20 and cells of 19, with 10 pixels unused at
    // the right. Where minPitch takes over, the cells can run past the grid's edge.
    size.width = std::max (width / std::max (columns, 1), minPitch) - gap;
    size.height = std::max (height / std::max (rows, 1), minPitch) - gap;
    size.nameStripHeight = std::max (size.height / nameStripDivisor, minNameStripHeight);
    return size;
}

SlotGrid::SlotGrid()
    : cells ((size_t) (initialColumns * initialRows))
{
    recalculateSlotSize();
}

SlotGrid::~SlotGrid() = default;

void SlotGrid::setGridSize (int newColumns, int newRows)
{
    columns = std::max (newColumns, 1);
    rows = std::max (newRows, 1);
    cells.assign ((size_t) (columns * rows), SlotEntry {});
    recalculateSlotSize();
}

void SlotGrid::recalculateSlotSize()
{
    const auto size = cellSizeFor (getWidth(), getHeight(), columns, rows);
    cellWidth = size.width;
    cellHeight = size.height;
    nameStripHeight = size.nameStripHeight;
}

int SlotGrid::slotIndex (int column, int row) const noexcept
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return -1;
    return column + row * columns;
}

// The gaps inside the span belong to the component: 3 cells of 19 give 3 * 20 - 1 = 59.
juce::Rectangle<int> SlotGrid::getSlotBounds (int column, int row, int span) const noexcept
{
    return { column * (cellWidth + gap), row * (cellHeight + gap), span * (cellWidth + gap) - gap, cellHeight };
}

void SlotGrid::placeComponent (juce::Component* component, int column, int row, int span)
{
    const int head = slotIndex (column, row);
    if (head < 0 || component == nullptr)
        return;

    // A previous occupant's covered cells are not released: the layout clears before it places.
    cells[(size_t) head] = { component, span };
    // A span past the last column is marked only up to the edge, but the entry and the bounds keep
    // its full length.
    for (int c = column + 1; c < column + span && c < columns; ++c)
        cells[(size_t) slotIndex (c, row)] = { nullptr, 0 };

    component->setBounds (getSlotBounds (column, row, span));
}

void SlotGrid::clearSlot (int column, int row)
{
    const int head = slotIndex (column, row);
    if (head < 0)
        return;

    // Read before the head is reset, which puts its span back to 1.
    const int span = cells[(size_t) head].span;
    cells[(size_t) head] = {};
    for (int c = column + 1; c < column + span && c < columns; ++c)
        cells[(size_t) slotIndex (c, row)] = {};
}

bool SlotGrid::isSlotEmpty (int column, int row) const noexcept
{
    const auto entry = getEntry (column, row);
    // Outside the grid getEntry() returns a default entry that looks empty, hence the index check;
    // span 1 rules out covered cells.
    return slotIndex (column, row) >= 0 && entry.component == nullptr && entry.span == 1;
}

SlotGrid::SlotEntry SlotGrid::getEntry (int column, int row) const noexcept
{
    const int index = slotIndex (column, row);
    return index >= 0 ? cells[(size_t) index] : SlotEntry {};
}

void SlotGrid::resized()
{
    recalculateSlotSize();

    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (const auto& entry = cells[(size_t) slotIndex (column, row)]; entry.component != nullptr && entry.span >= 1)
                entry.component->setBounds (getSlotBounds (column, row, entry.span));
}
