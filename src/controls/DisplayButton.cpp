/*
 * Draws an integer stepper and turns presses on it into value steps, colour pop-ups or modulation
 * assignment. A press is offered first to the help display, then to the right-click actions, then
 * to the assignment handler, and only what is left becomes a click or a drag. The press flags set
 * in mouseDown decide what mouseDrag and mouseUp may still do. User steps go through changeTo,
 * which stores the value before calling the owner. Painting takes its geometry from layoutFor and
 * reads the modulation rows and live value afresh each time.
 */
#include "controls/DisplayButton.h"
#include "controls/ColourPicker.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"
#include "controls/MiniKnob.h"
#include "processor/ModulationRouter.h"

namespace
{
constexpr int sideInset = 3;          // the box and the strip leave this much free each side
constexpr int minBoxHeight = 10;
constexpr int cellRowHeight = 3;
constexpr int rowsMargin = 2;         // below the text, around the rows
constexpr float cellGap = 1.0f;
constexpr float minCellWidth = 1.0f;
constexpr float maxCellWidth = 3.0f;
constexpr float rowFirstCellInset = 4.0f;
constexpr float boxCornerFactor = 0.08f;
constexpr float textFontFactor = 0.4f;
constexpr float captionFontFactor = 0.9f;
constexpr float dimCellAlpha = 0.15f;
constexpr float complementaryHueTurn = 0.5f;
} // namespace

juce::Rectangle<float> DisplayButton::Layout::cell (int row, int index) const noexcept
{
    // Cells advance by their width plus the gap, while rows touch: with 3 pixel cells starting at
    // 14.5, index 2 lies at 22.5.
    return { firstCellX + (float) index * (cellWidth + cellGap), firstRowY + (float) (row * cellRowHeight), cellWidth,
             (float) cellRowHeight };
}

// Worked example for 60 by 40 with a strip of 14, 8 cells and 2 rows: the box is 54 wide and 25
// high, the rows take 2 * 3 + 2 = 8, which leaves 17 for the text, and the strip starts at 26.
DisplayButton::Layout DisplayButton::layoutFor (int width, int height, int strip, int cells, int activeRows) noexcept
{
    const auto w = std::max (width - 2 * sideInset, 0);
    const auto b = std::max (height - strip - 1, minBoxHeight);
    const auto rowsHeight = activeRows * cellRowHeight + rowsMargin;
    const auto t = activeRows > 0 ? std::max (b - rowsHeight, 0) : b;

    Layout layout;
    layout.box = { (float) sideInset, 0.0f, (float) w, (float) b };
    layout.text = { (float) sideInset, 0.0f, (float) w, (float) t };
    layout.strip = { (float) sideInset, (float) (b + 1), (float) w, (float) std::max (strip, 0) };
    layout.cells = std::max (cells, 1);

    const auto s = (float) layout.cells;
    const auto inner = (float) w - 2.0f;
    // In that example inner is 52, so (52 - 7) / 8 = 5.6 is capped at 3. The row is then 7 + 24 =
    // 31 wide and starts at 21 / 2 + 4 = 14.5.
    layout.cellWidth = juce::jlimit (minCellWidth, maxCellWidth, (inner - (s - 1.0f)) / s);
    layout.firstCellX = (inner - ((s - 1.0f) + layout.cellWidth * s)) / 2.0f + rowFirstCellInset;
    // Puts the first row at 25 - 8 + 1 = 18 in the example, so two rows end at 24, one pixel above
    // the box's bottom edge.
    layout.firstRowY = (float) (b - rowsHeight + 1);
    return layout;
}

DisplayButton::DisplayButton (const juce::String& buttonName)
    : name (buttonName)
{
}

DisplayButton::~DisplayButton() = default;

// Needs minimum <= maximum, since later clamping relies on it; the default is stored as given,
// without clamping.
void DisplayButton::setRange (int minimum, int maximum, int defaultVal)
{
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultVal;
    value = defaultVal;
    repaint();
}

void DisplayButton::changeTo (int v)
{
    // The value is stored before the callback, so an owner that calls getValue() from it reads the
    // new one.
    value = v;
    repaint();
    if (onValueChange)
        onValueChange();
}

void DisplayButton::setValue (int v, bool notify)
{
    v = juce::jlimit (minValue, maxValue, v);
    if (v == value)
        return;

    if (notify)
    {
        changeTo (v);
        return;
    }
    value = v;
    repaint();
}

float DisplayButton::getNormalised() const noexcept
{
    // The equality test avoids a division by zero. With a range of 1 to 8, a value of 4 gives 3 /
    // 7, about 0.43.
    return maxValue == minValue ? 0.0f : (float) (value - minValue) / (float) (maxValue - minValue);
}

int DisplayButton::activeRangeCount() const noexcept
{
    return (int) std::count_if (modRanges.begin(), modRanges.end(), [] (const ModRange& r) { return r.active; });
}

bool DisplayButton::showsLiveValue() const noexcept
{
    // Both conditions matter: a live value left over after the last row goes inactive is ignored.
    return activeRangeCount() > 0 && liveValue != noLiveValue;
}

juce::String DisplayButton::shownText() const
{
    // The live value wins over displayText, so a fixed label gives way to the number while
    // modulation runs.
    if (showsLiveValue())
        return formatValue ? formatValue (liveValue) : juce::String (liveValue);
    return displayText.isNotEmpty() ? displayText : juce::String (value);
}

juce::Colour DisplayButton::shownTextColour() const noexcept
{
    // White marks a live value that modulation has moved away from the set one; when they agree
    // the normal colour stays.
    return showsLiveValue() && liveValue != value ? juce::Colours::white : valueColour;
}

void DisplayButton::openStripPopup()
{
    // The strip's rectangle does not depend on cells or rows, so 1 and 0 serve as fillers here.
    const auto strip = layoutFor (getWidth(), getHeight(), stripHeight, 1, 0).strip.toNearestInt();
    // The strip pop-up recolours number and strip together, whereas the box pop-up changes the
    // number alone. Without report only the display changes and onColourChanged is not called.
    const auto recolour = [] (DisplayButton& b, juce::Colour c, bool report)
    {
        b.valueColour = b.stripColour = c;
        b.repaint();
        if (report && b.onColourChanged)
            b.onColourChanged();
    };

    ColourPicker::showGroupOrPlain (
        *this, localAreaToGlobal (strip), stripColour, colourGroup.isNotEmpty() && onGroupColour != nullptr,
        ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<DisplayButton>),
        ColourPicker::whileAlive (this, [recolour] (DisplayButton& b, juce::Colour c) { recolour (b, c, true); }),
        ColourPicker::whileAlive (this, [recolour] (DisplayButton& b, juce::Colour c) { recolour (b, c, false); }));
}

void DisplayButton::openBoxPopup()
{
    const juce::Rectangle<int> box { 0, 0, getWidth(), std::max (getHeight() - stripHeight - 1, minBoxHeight) };
    ColourPicker::show (getTopLevelComponent(), localAreaToGlobal (box), valueColour,
                        ColourPicker::whileAlive (this, [] (DisplayButton& b, juce::Colour c)
                                                  {
                                                      b.valueColour = c;
                                                      b.repaint();
                                                      if (b.onColourChanged)
                                                          b.onColourChanged();
                                                  }));
}

void DisplayButton::mouseDown (const juce::MouseEvent& e)
{
    // Assumed consumed until the press gets past help and the right-click branch, so each early
    // return there leaves the release without effect.
    pressConsumed = true;
    if (KnobController::showHelp (name, infoText, this))
        return;

    if (e.mods.isPopupMenu())
    {
        auto* router = assign.router;
        const auto slot = assign.targetSlot;
        // Existing mappings take priority: a right click anywhere on the control clears them, and
        // the colour pop-ups are reached only when the slot has none.
        if (router != nullptr && slot >= 0 && router->getMappingCount (slot) >= 1)
        {
            router->clearMappingsForParam (slot);
            if (assign.onMappingChanged)
                assign.onMappingChanged (slot, -1, false);
            repaint();
        }
        else if (getLocalBounds().toFloat().contains (e.position)
                 && e.position.y >= (float) (getHeight() - std::min (getHeight(), stripHeight)))
        {
            openStripPopup();
        }
        else
        {
            openBoxPopup();
        }
        return;
    }

    pressConsumed = false;
    dragStartValue = value;
    // Held before the assignment handler runs, so values the owner writes through the gesture from
    // here to the release belong to one drag.
    gesture.start();
    if (assign.handleMouseDown (e, getNormalised(), 0.5f * (float) getWidth(), nullptr, assignStripHeight, 0.0f))
    {
        repaint();
        return;
    }
    dragMoved = false;
}

void DisplayButton::mouseDrag (const juce::MouseEvent& e)
{
    if (pressConsumed)
        return;

    if (assign.handleMouseDrag (e, getNormalised(), nullptr))
    {
        repaint();
        return;
    }

    const auto dy = e.position.y - e.mouseDownPosition.y;
    // Once the threshold is crossed the press stays a drag, even if the pointer returns to its
    // start, so the release will not count as a click.
    if (! dragMoved)
    {
        if (std::abs (dy) < (float) dragThreshold)
            return;
        dragMoved = true;
    }

    // Steps count from the press position, not from the last event, and truncate toward zero: 45
    // pixels up from 3 gives 5, while 19 pixels either way gives no change.
    const auto steps = (int) std::trunc (-dy / (float) pixelsPerStep);
    const auto v = juce::jlimit (minValue, maxValue, dragStartValue + steps);
    if (v != value)
        changeTo (v);
}

void DisplayButton::mouseUp (const juce::MouseEvent& e)
{
    // Recolouring or clearing the modulation must not also step the value.
    if (pressConsumed)
    {
        pressConsumed = false;
        dragMoved = false;
        return;
    }

    if (assign.handleMouseUp (e, getNormalised(), nullptr))
        repaint();
    else if (! dragMoved)
        changeTo (value >= maxValue ? minValue : value + 1);
    dragMoved = false;
    // Ends after the click's step above, so a write made from onValueChange still falls inside the
    // gesture.
    gesture.end();
}

void DisplayButton::paint (juce::Graphics& g)
{
    const auto rows = activeRangeCount();
    // One cell per value, both ends included: a range of 1 to 8 gives 8 cells.
    const auto layout = layoutFor (getWidth(), getHeight(), stripHeight, std::max (maxValue - minValue, 0) + 1, rows);

    g.setColour (bgColour);
    g.fillRoundedRectangle (layout.box, boxCornerFactor * std::min (layout.box.getWidth(), layout.box.getHeight()));

    g.setColour (shownTextColour());
    // The font follows the text area, so the number shrinks as rows appear: 0.4 * 25 = 10 without
    // rows, 0.4 * 17 = 6.8 with two.
    g.setFont (ControlFont::plain (textFontFactor * layout.text.getHeight()));
    g.drawText (shownText(), layout.text, juce::Justification::centred, false);

    const auto live = showsLiveValue();
    int row = 0;
    for (const auto& range : modRanges)
    {
        if (! range.active)
            continue;
        for (int i = 0; i < layout.cells; ++i)
        {
            const auto v = minValue + i;
            auto colour = range.colour;
            // Tested before the range, so the live cell stands out in the opposite hue even when
            // it lies outside lo to hi.
            if (live && v == liveValue)
                colour = range.colour.withRotatedHue (complementaryHueTurn);
            else if (v < range.lo || v > range.hi)
                colour = range.colour.withAlpha (dimCellAlpha);
            g.setColour (colour);
            g.fillRect (layout.cell (row, i));
        }
        // Advances for active ranges only, so an inactive entry between two active ones leaves no
        // empty row.
        ++row;
    }

    if (stripHeight > 0 && name.isNotEmpty())
    {
        g.setColour (stripColour);
        g.fillRect (layout.strip);
        g.setColour (MiniKnob::stripTextColour);
        g.setFont (ControlFont::plain (captionFontFactor * (float) stripHeight));
        g.drawText (name, layout.strip, juce::Justification::centred, true);
    }
}
