#pragma once

#include <JuceHeader.h>
#include <vector>

// The grid the editor lays its controls out on: columns x rows equal cells with
// one-pixel gaps. It remembers which component starts in which cell and how many
// cells it spans, and re-bounds those components when its own size changes. It
// never owns, shows or hides them. Message thread only.
class SlotGrid : public juce::Component
{
public:
    static constexpr int initialColumns = 25;
    static constexpr int initialRows = 12;
    static constexpr int minPitch = 9;            // cell plus gap, at the least
    static constexpr int gap = 1;
    static constexpr int minNameStripHeight = 11;
    static constexpr int nameStripDivisor = 5;

    // One cell: empty {null, 1}, head {component, span} or covered {null, 0}.
    struct SlotEntry
    {
        juce::Component* component = nullptr;
        int span = 1;
    };

    // A cell's size from the grid's size and its number of columns and rows.
    struct CellSize
    {
        int width = 0;
        int height = 0;
        int nameStripHeight = 0;
    };

    static CellSize cellSizeFor (int width, int height, int columns, int rows) noexcept;

    SlotGrid();
    ~SlotGrid() override;

    // Empties every cell; the components that were placed stay where they are.
    void setGridSize (int columns, int rows);
    void recalculateSlotSize();

    int slotIndex (int column, int row) const noexcept;
    juce::Rectangle<int> getSlotBounds (int column, int row, int span) const noexcept;
    void placeComponent (juce::Component* component, int column, int row, int span);
    void clearSlot (int column, int row);
    bool isSlotEmpty (int column, int row) const noexcept;
    SlotEntry getEntry (int column, int row) const noexcept;

    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }
    int getCellWidth() const noexcept { return cellWidth; }
    int getCellHeight() const noexcept { return cellHeight; }
    int getNameStripHeight() const noexcept { return nameStripHeight; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    int columns = initialColumns;
    int rows = initialRows;
    int cellWidth = 0;
    int cellHeight = 0;
    int nameStripHeight = 0;
    std::vector<SlotEntry> cells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotGrid)
};
