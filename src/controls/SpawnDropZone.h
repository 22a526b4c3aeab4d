#pragma once

#include <JuceHeader.h>
#include <functional>
#include <vector>
#include "controls/ControlColours.h"

class SpawnSystem;

// The transparent drop target over the rack's rows. While a module drag is over
// it, a green marker shows the gap nearest the mouse; a drop reports the dragged
// module's spawn-order position and the index to insert it at. Message thread only.
class SpawnDropZone : public juce::Component,
                      public juce::DragAndDropTarget
{
public:
    // Every module drag describes itself as this prefix and the module's spawn-order position.
    static constexpr const char* dragPrefix = "spawn:";
    static constexpr juce::uint32 markerColour = ControlColours::accentGreen;
    static constexpr int markerWidth = 3;
    static constexpr int markerInset = 2;      // above and below, inside the row

    // One rack row as the zone sees it, in the zone's coordinates.
    struct RowGaps
    {
        int y = 0;
        int height = 0;
        std::vector<int> gapPositions;
        std::vector<int> insertIndices;
    };

    struct InsertionPoint
    {
        int row = -1;
        int gap = -1;
        int insertIndex = -1;

        bool operator== (const InsertionPoint&) const = default;
    };

    SpawnDropZone();
    ~SpawnDropZone() override;

    void setRowGaps (const std::vector<RowGaps>& rows);
    const std::vector<RowGaps>& getRowGaps() const noexcept { return rows; }
    void setSpawnSystem (SpawnSystem* buttons) noexcept { spawnButtons = buttons; }
    InsertionPoint findInsertionPoint (int x, int y) const;

    // The marker's rectangle, or an empty one when it shows nothing.
    juce::Rectangle<int> getMarkerBounds() const;
    InsertionPoint getMarker() const noexcept { return marker; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    std::function<void (int spawnOrderPosition, int insertIndex)> onDrop;
    bool moveModeActive = false;   // the rack's move mode, passed on by the editor

private:
    SpawnSystem* spawnButtons = nullptr;
    std::vector<RowGaps> rows;
    InsertionPoint marker;
    bool dragOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnDropZone)
};
