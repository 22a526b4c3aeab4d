/*
 * Draws one slot and turns the mouse gestures on it into callbacks. Geometry is rebuilt from the
 * current bounds for painting and for hit tests alike, so both agree on where the boxes lie. A
 * press acts at once in mouseDown, and it is also noted so that a later double-click can tell
 * whether it may delete. Dragging comes on top of that: a drag that ends in a copy has already
 * done what its press does. The group and the switches change here before their callbacks run,
 * while the selection marks and the occupied flag are only read.
 */
#include "controls/MagnetNumberButton.h"
#include "controls/ColourPicker.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"
#include <cmath>

namespace
{
constexpr float boxWidthFactor = 0.2f;
constexpr float boxHeightFactor = 0.29f;
constexpr float boxMargin = 2.0f;
constexpr float boxCorner = 2.0f;
constexpr float boxOutlineThickness = 0.5f;
constexpr float slotCorner = 4.0f;
constexpr float circleMargin = 3.0f;
constexpr float minCircleShare = 0.3f;          // of the largest radius, at size 0
constexpr float circleThickness = 1.0f;
// Direction vectors shorter than this get no arc, so a magnet at rest shows none.
constexpr float minModLength = 0.002f;
// Radians of arc for a direction vector of length 1.
constexpr float modSpanPerLength = 12.0f;
constexpr int modArcSegments = 16;
constexpr float modArcHaloThickness = 4.0f;
constexpr float modArcThickness = 2.0f;
constexpr float numberFontFactor = 0.35f;
constexpr float minNumberFont = 7.0f;
constexpr float letterFontFactor = 0.55f;
constexpr float minLetterFont = 5.0f;
constexpr float dimLetterAlpha = 0.7f;
constexpr float selectedOutlineThickness = 1.5f;
constexpr float multiSelectedOutlineThickness = 1.0f;
constexpr float multiSelectedOutlineAlpha = 0.5f;

// Indexed by Box, so the order must follow the enum.
constexpr const char* boxLetters[] = { "1", "2", "A", "R", "M", "P" };
} // namespace

// The area is the bounds drawn in by half a pixel on each side, and the box sizes are shares of
// that area. Bounds of 61 by 41 give an area of 60 by 40 and boxes of 12 by 11.6. The clamp keeps
// the size from going negative when the bounds are under a pixel wide or high.
MagnetNumberButton::Geometry MagnetNumberButton::Geometry::forBounds (juce::Rectangle<float> bounds) noexcept
{
    Geometry g;
    g.area = { bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f),
               std::max (bounds.getHeight() - 1.0f, 0.0f) };
    g.boxWidth = boxWidthFactor * g.area.getWidth();
    g.boxHeight = boxHeightFactor * g.area.getHeight();
    return g;
}

// Needs a real box: numBoxes would give row index 3, one past the end of rows. As an example,
// reverseBox is 3, so it is odd and lands on the right, in row 1, the middle one.
juce::Rectangle<float> MagnetNumberButton::Geometry::box (Box b) const noexcept
{
    const auto left = area.getX() + boxMargin;
    const auto right = area.getX() + area.getWidth() - boxWidth - boxMargin;
    const float rows[] = { area.getY() + boxMargin, area.getY() + (area.getHeight() - boxHeight) / 2.0f,
                           area.getY() + area.getHeight() - boxHeight - boxMargin };
    // Boxes come in pairs, left then right, from the top row down.
    return { b % 2 == 0 ? left : right, rows[b / 2], boxWidth, boxHeight };
}

MagnetNumberButton::Box MagnetNumberButton::Geometry::boxAt (juce::Point<float> p) const noexcept
{
    // The lowest box wins where two overlap. The middle row starts at 0.355 of the height and the
    // top row ends at 0.29 of it plus 2, so they overlap once the area is less than about 31
    // pixels high.
    for (int b = 0; b < numBoxes; ++b)
        if (box ((Box) b).contains (p))
            return (Box) b;
    return numBoxes;
}

juce::Point<float> MagnetNumberButton::Geometry::circleCentre() const noexcept
{
    const auto half = std::max (area.getWidth() - 2.0f * circleMargin, 0.0f) / 2.0f;
    return { area.getX() + circleMargin + half,
             area.getY() + circleMargin + std::max (area.getHeight() - 2.0f * circleMargin, 0.0f) / 2.0f };
}

// Grows linearly from 0.3 of the largest radius at size 0 to all of it at size 0.5, and stays
// there for larger sizes. With an area 60 wide, half is 27, so size 0.1 gives 8.1 + 18.9 * 0.2 =
// 11.88. The width alone sets the radius; the height plays no part.
float MagnetNumberButton::Geometry::circleRadius (float magnetSize) const noexcept
{
    const auto s = std::min (1.0f, 2.0f * magnetSize);
    const auto half = std::max (area.getWidth() - 2.0f * circleMargin, 0.0f) / 2.0f;
    return minCircleShare * half + (1.0f - minCircleShare) * half * s;
}

//==============================================================================
MagnetNumberButton::MagnetNumberButton (int slot)
    : slotIndex (slot)
{
}

MagnetNumberButton::~MagnetNumberButton() = default;

juce::Colour MagnetNumberButton::getPolarityColour (float p) noexcept
{
    // The distance is 0 at p 0.5, which gives plain white from either side, and 1 at both ends. A
    // p of 0.25 gives 0.5, half way to blue.
    const auto d = std::abs (p - 0.5f) * 2.0f;
    return juce::Colours::white.interpolatedWith (p <= 0.5f ? globalBlue : globalRed, d);
}

juce::Colour MagnetNumberButton::getPolarityColourCustom (float p) const noexcept
{
    if (! useCustomPolarity)
        return getPolarityColour (p);
    const auto d = std::abs (p - 0.5f) * 2.0f;
    return juce::Colours::white.interpolatedWith (p <= 0.5f ? customBlue : customRed, d);
}

// The blend value itself is not kept, only the colour it gives. A change to the shared or own
// polarity colours therefore reaches the slot on the next call, even when p is the same as before.
void MagnetNumberButton::setPolarityBlend (float p)
{
    const auto c = getPolarityColourCustom (p);
    if (c == slotColour)
        return;
    slotColour = c;
    repaint();
}

// The one entry has a zero direction, which is below minModLength, so paintModulationArcs skips it
// and no arc appears.
void MagnetNumberButton::showUnmodulated()
{
    modSumX = 0.0f;
    modSumY = 0.0f;
    modDirX = {};
    modDirY = {};
    modColours[0] = juce::Colours::white;
    modCount = 1;
    repaint();
}

void MagnetNumberButton::openColourPopup (Box b)
{
    auto* top = getTopLevelComponent();
    const auto area = getScreenBounds();

    // Without an onGroupColour callback a group box falls through to the polarity picker, like any
    // other spot on the button.
    if ((b == group1Box || b == group2Box) && onGroupColour)
    {
        const auto groupIndex = b == group1Box ? 0 : 1;
        // The lambda captures the index by value and gets the button as its argument, so it relies
        // on neither this function's locals nor a pointer of its own.
        ColourPicker::show (top, area, groupIndex == 0 ? groupColour1 : groupColour2,
                            ColourPicker::whileAlive (this, [groupIndex] (MagnetNumberButton& m, juce::Colour c)
                                                      {
                                                          (groupIndex == 0 ? m.groupColour1 : m.groupColour2) = c;
                                                          m.repaint();
                                                          if (m.onGroupColour)
                                                              m.onGroupColour (groupIndex, c);
                                                      }));
        return;
    }

    // The picker starts from the pair this magnet is using now, its own or the shared one.
    const auto low = useCustomPolarity ? customBlue : globalBlue;
    const auto high = useCustomPolarity ? customRed : globalRed;
    ColourPicker::showWithPolarity (
        top, area, low, low, high, "All Magnets", "This Magnet",
        ColourPicker::whileAlive (this, [] (MagnetNumberButton& m, juce::Colour lowColour, juce::Colour highColour)
                                  {
                                      // The shared pair is static, so this reaches all the
                                      // buttons. Magnets with useCustomPolarity set keep their own
                                      // colours, as the flag is not cleared here.
                                      globalBlue = lowColour;
                                      globalRed = highColour;
                                      if (m.onPolarityColours)
                                          m.onPolarityColours (m.slotIndex, lowColour, highColour, true);
                                  }),
        ColourPicker::whileAlive (this, [] (MagnetNumberButton& m, juce::Colour lowColour, juce::Colour highColour)
                                  {
                                      // Setting the flag is what makes getPolarityColourCustom use
                                      // the two colours stored next.
                                      m.useCustomPolarity = true;
                                      m.customBlue = lowColour;
                                      m.customRed = highColour;
                                      if (m.onPolarityColours)
                                          m.onPolarityColours (m.slotIndex, lowColour, highColour, false);
                                  }));
}

void MagnetNumberButton::pressBox (Box b)
{
    // The flag flips before the callback runs, so a callback that reads the button sees the new
    // state.
    const auto toggle = [this] (bool& flag, const std::function<void()>& callback)
    {
        flag = ! flag;
        repaint();
        if (callback)
            callback();
    };

    switch (b)
    {
        case group1Box:
        case group2Box:
        {
            // A magnet is in one group at most. Pressing the box of its own group takes it out
            // (-1), and pressing the other box moves it straight over, for example from 0 to 1.
            const auto own = b == group1Box ? 0 : 1;
            group = group == own ? -1 : own;
            repaint();
            if (onGroupChanged)
                onGroupChanged (group);
            break;
        }
        case anchorBox:  toggle (anchored, onAnchorToggled); break;
        case reverseBox: toggle (reversed, onReverseToggled); break;
        case muteBox:    toggle (muted, onMuteToggled); break;
        case parkBox:    toggle (parked, onParkToggled); break;
        case numBoxes:   break;
    }
}

void MagnetNumberButton::mouseDown (const juce::MouseEvent& e)
{
    // A true result from showHelp means the press went to the help text, so it must neither select
    // nor flip anything. It also returns before notePress, which leaves pressesMayDelete as it
    // was.
    if (occupied ? KnobController::showHelp ("Magnet " + juce::String (slotIndex + 1), infoText, this)
                 : KnobController::showHelp ("Empty Slot", emptyInfoText, this))
        return;

    const auto b = Geometry::forBounds (getLocalBounds().toFloat()).boxAt (e.position);
    // Must come before the callbacks below: onEmptyClick may fill the slot, and the note has to
    // record that it was empty when pressed.
    notePress (e, b);
    if (! occupied)
    {
        if (! e.mods.isPopupMenu() && onEmptyClick)
            onEmptyClick();
        return;
    }

    // The order of the tests matters. A popup click on a box opens the colours without flipping
    // it, and a box comes before Shift, so Shift-clicking a box still flips it.
    if (e.mods.isPopupMenu())
        openColourPopup (b);
    else if (b != numBoxes)
        pressBox (b);
    else if (e.mods.isShiftDown())
    {
        if (onShiftSelect)
            onShiftSelect();
    }
    else if (onSelect)
        onSelect();
}

// Looks among the children of the same parent for another slot button under the point and returns
// the first match, or null if there is none. It skips this button, so a drop back on its own slot
// finds no target. Positions are compared in screen coordinates because each button has its own
// local ones.
MagnetNumberButton* MagnetNumberButton::siblingAt (juce::Point<int> screenPosition, bool emptyOnly) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;

    for (auto* child : parent->getChildren())
        if (auto* other = dynamic_cast<MagnetNumberButton*> (child);
            other != nullptr && other != this && (! emptyOnly || ! other->occupied)
            && other->getScreenBounds().contains (screenPosition))
            return other;
    return nullptr;
}

void MagnetNumberButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! occupied)
        return;
    if (! dragging)
    {
        // Until the pointer has gone beyond the threshold this is still a click: a move of 3 by 4
        // pixels is a distance of exactly 5 and does not start a drag. Once started, the drag goes
        // on even if the pointer comes back.
        if (e.position.getDistanceFrom (e.mouseDownPosition) <= dragStartDistance)
            return;
        dragging = true;
    }

    if (onDragHover)
    {
        // The callback runs on each drag event, also when the target has not changed.
        const auto* target = siblingAt (e.getScreenPosition(), true);
        onDragHover (target != nullptr ? target->slotIndex : -1);
    }
}

void MagnetNumberButton::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Cleared before the callbacks, so they find the button no longer dragging. The hover mark is
    // then taken away before the copy is made.
    dragging = false;
    if (onDragHover)
        onDragHover (-1);
    // The copy lands on any slot, also one that the hover did not show.
    if (const auto* target = siblingAt (e.getScreenPosition(), false); target != nullptr && onDragCopy)
        onDragCopy (slotIndex, target->slotIndex);
}

// The clicks of a double-click arrive as presses first: the first may have made the magnet in an
// empty slot, each may have flipped a box. Neither asks for the magnet to go.
void MagnetNumberButton::notePress (const juce::MouseEvent& e, Box b)
{
    const bool onFace = occupied && b == numBoxes;
    // The first press sets the flag afresh and later ones can only clear it. A box press followed
    // by a face press gives false, then false && true, which is still false.
    pressesMayDelete = e.getNumberOfClicks() <= 1 ? onFace : pressesMayDelete && onFace;
}

void MagnetNumberButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (occupied && KnobController::helpInsteadOfAction (*this, infoText))
        return;
    // The position of this event is tested as well as the presses, so a double-click reported over
    // a box does not delete.
    const bool onFace = Geometry::forBounds (getLocalBounds().toFloat()).boxAt (e.position) == numBoxes;
    if (occupied && onFace && pressesMayDelete && onDelete)
        onDelete();
}

void MagnetNumberButton::paintBox (juce::Graphics& g, const Geometry& geometry, Box b) const
{
    // Both tables are indexed by Box and must keep the enum's order, as boxLetters does. Passing
    // numBoxes would read past their ends.
    const bool active[] = { group == 0, group == 1, anchored, reversed, muted, parked };
    const juce::Colour onColours[] = { groupColour1, groupColour2, juce::Colour (anchorOn), juce::Colour (reverseOn),
                                       juce::Colour (muteOn), juce::Colour (parkOn) };
    const auto r = geometry.box (b);
    const auto on = active[b];

    // The park box draws its fill over the outline.
    g.setColour (on && b != parkBox ? onColours[b] : juce::Colour (boxFill));
    g.fillRoundedRectangle (r, boxCorner);
    g.setColour (juce::Colour (boxOutline));
    g.drawRoundedRectangle (r, boxCorner, boxOutlineThickness);
    if (on && b == parkBox)
    {
        g.setColour (onColours[b]);
        g.fillRoundedRectangle (r, boxCorner);
    }

    // The group letters stay dim even when on; for them the fill alone shows the state.
    const auto brightLetter = on && b != group1Box && b != group2Box;
    g.setColour (brightLetter ? juce::Colours::white : juce::Colours::white.withAlpha (dimLetterAlpha));
    g.setFont (ControlFont::plain (std::max (minLetterFont, letterFontFactor * geometry.boxHeight)));
    g.drawText (boxLetters[b], r, juce::Justification::centred, false);
}

void MagnetNumberButton::paintModulationArcs (juce::Graphics& g, const Geometry& geometry) const
{
    const auto centre = geometry.circleCentre();
    const auto radius = geometry.circleRadius (size);
    // modCount is a public field, so it is clamped here to keep the index inside the fixed arrays.
    for (int i = 0; i < std::clamp (modCount, 0, maxModulations); ++i)
    {
        const auto dx = modDirX[(size_t) i], dy = modDirY[(size_t) i];
        const auto m = std::hypot (dx, dy);
        if (m < minModLength)
            continue;

        // Screen y points down, so the direction's angle takes -dy.
        const auto a = std::atan2 (-dy, dx);
        // A longer vector gives a wider arc: length 0.1 spans 1.2 radians, and from about 0.26
        // upwards it stays at half a circle.
        const auto span = std::min (modSpanPerLength * m, juce::MathConstants<float>::pi);
        juce::Path arc;
        for (int k = 0; k <= modArcSegments; ++k)
        {
            // Seventeen points run from a - span / 2 to a + span / 2, which centres the arc on the
            // direction.
            const auto angle = a - span / 2.0f + (float) k * span / (float) modArcSegments;
            const juce::Point<float> p { centre.x + radius * std::cos (angle), centre.y - radius * std::sin (angle) };
            if (k == 0)
                arc.startNewSubPath (p);
            else
                arc.lineTo (p);
        }

        // The same path is stroked twice, first white and 4 wide, then coloured and 2 wide, which
        // leaves a white rim of one pixel on either side.
        g.setColour (juce::Colours::white);
        g.strokePath (arc, juce::PathStrokeType (modArcHaloThickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
        g.setColour (modColours[(size_t) i]);
        g.strokePath (arc, juce::PathStrokeType (modArcThickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    }
}

void MagnetNumberButton::paint (juce::Graphics& g)
{
    const auto geometry = Geometry::forBounds (getLocalBounds().toFloat());
    const auto& r = geometry.area;

    g.setColour (occupied ? bgColour : juce::Colour (emptyFill));
    g.fillRoundedRectangle (r, slotCorner);
    // An empty slot is just its fill: no circle, number, boxes or selection outline.
    if (! occupied)
        return;

    const auto centre = geometry.circleCentre();
    const auto radius = geometry.circleRadius (size);
    g.setColour (slotColour);
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, circleThickness);

    paintModulationArcs (g, geometry);

    g.setColour (slotColour);
    g.setFont (ControlFont::plain (std::max (minNumberFont, numberFontFactor * std::min (r.getWidth(), r.getHeight()))));
    g.drawText (juce::String (slotIndex + 1), r, juce::Justification::centred, false);

    // The boxes come after the circle, arcs and number, so they stay readable where a large circle
    // runs beneath them.
    for (int b = 0; b < numBoxes; ++b)
        paintBox (g, geometry, (Box) b);

    if (selected || multiSelected)
    {
        // The main selection wins when both marks are set. The outline is drawn in by half its
        // thickness because a stroke is centred on its path and would otherwise spill out of the
        // slot.
        const auto thickness = selected ? selectedOutlineThickness : multiSelectedOutlineThickness;
        g.setColour (selected ? juce::Colours::white : juce::Colours::white.withAlpha (multiSelectedOutlineAlpha));
        g.drawRoundedRectangle (r.reduced (thickness / 2.0f), slotCorner, thickness);
    }
}
