/*
 * Turns the mouse position of a drag into a gap between modules, marks that gap and reports the
 * drop through onDrop. The rows and gaps come in through setRowGaps(), and findInsertionPoint()
 * searches them for entering, moving and dropping alike. dragOver and marker hold what is shown,
 * and leaving or dropping resets both. hitTest() decides when the zone takes the mouse at all, and
 * with it whether a drag can find the zone as a target.
 */
#include "controls/SpawnDropZone.h"
#include "controls/SpawnSystem.h"

namespace
{
// The first index with the smallest distance, so that ties go to the earlier entry.
template <typename Distance>
int nearest (int count, Distance distance)
{
    // Expects at least one entry; both callers return early on an empty list.
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (distance (i) < distance (best))
            best = i;
    return best;
}
} // namespace

SpawnDropZone::SpawnDropZone()
{
    setInterceptsMouseClicks (true, true);
}

SpawnDropZone::~SpawnDropZone() = default;

void SpawnDropZone::setRowGaps (const std::vector<RowGaps>& newRows)
{
    // getRowGaps() hands out this same vector, so it can come back as the argument.
    if (&newRows != &rows)
        rows = newRows;
}

SpawnDropZone::InsertionPoint SpawnDropZone::findInsertionPoint (int x, int y) const
{
    if (rows.empty())
        return {};

    // The distance is taken to the row's middle. With rows 40 high at y 0 and 50 the middles are
    // 20 and 70, so y 45 is 25 from both and picks the first.
    const int row = nearest ((int) rows.size(), [this, y] (int i)
    {
        const auto& r = rows[(size_t) i];
        return std::abs (y - r.y - r.height / 2);
    });

    const auto& gaps = rows[(size_t) row];
    if (gaps.gapPositions.empty())
        return {};

    const int gap = nearest ((int) gaps.gapPositions.size(),
                             [&gaps, x] (int i) { return std::abs (x - gaps.gapPositions[(size_t) i]); });
    // A gap without an index still gets a marker, but itemDropped() ignores a drop on it.
    const int insert = gap < (int) gaps.insertIndices.size() ? gaps.insertIndices[(size_t) gap] : -1;
    return { row, gap, insert };
}

juce::Rectangle<int> SpawnDropZone::getMarkerBounds() const
{
    // The rows may have been replaced since the marker was set, so its indices are checked again.
    if (! dragOver || marker.row < 0 || marker.row >= (int) rows.size())
        return {};

    const auto& r = rows[(size_t) marker.row];
    if (marker.gap < 0 || marker.gap >= (int) r.gapPositions.size())
        return {};

    // Centred on the gap: position 100 covers pixels 99 to 101.
    return { r.gapPositions[(size_t) marker.gap] - 1, r.y + markerInset, markerWidth, r.height - 2 * markerInset };
}

bool SpawnDropZone::hitTest (int x, int y)
{
    if (! moveModeActive)
    {
        // Transparent to the mouse except while something is dragged.
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        return container != nullptr && container->isDragAndDropActive();
    }

    // The spawn buttons stay clickable in move mode; everything else over the rack lands here.
    if (spawnButtons != nullptr)
        if (spawnButtons->getLocalBounds().contains (spawnButtons->getLocalPoint (this, juce::Point<int> (x, y))))
            return false;
    return true;
}

void SpawnDropZone::paint (juce::Graphics& g)
{
    const auto bounds = getMarkerBounds();
    if (bounds.isEmpty())
        return;

    g.setColour (juce::Colour (markerColour));
    g.fillRect (bounds);
}

bool SpawnDropZone::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (dragPrefix);
}

void SpawnDropZone::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;
    marker = findInsertionPoint (details.localPosition.x, details.localPosition.y);
    repaint();
}

void SpawnDropZone::itemDragMove (const SourceDetails& details)
{
    const auto point = findInsertionPoint (details.localPosition.x, details.localPosition.y);
    if (point.row == marker.row && point.gap == marker.gap)
        return;

    marker = point;
    repaint();
}

void SpawnDropZone::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    marker = {};
    repaint();
}

void SpawnDropZone::itemDropped (const SourceDetails& details)
{
    // From "spawn:3" this takes the 3 after the colon.
    const int position = details.description.toString().fromLastOccurrenceOf (":", false, false).getIntValue();
    const int insert = findInsertionPoint (details.localPosition.x, details.localPosition.y).insertIndex;

    // Reset before onDrop runs, so the callback finds the drag finished.
    dragOver = false;
    marker = {};
    repaint();

    if (onDrop && position >= 0 && insert >= 0)
        onDrop (position, insert);
}
