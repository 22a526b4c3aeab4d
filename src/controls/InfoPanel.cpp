/*
 * Shows a control's title and help text beside it and, for a knob, lets its value and modulation
 * amounts be edited in place. showForKnob takes the control, sizes the panel from the text and the
 * active mappings, and places it by the anchor. paint then lays everything out and stores the
 * rectangles it drew, and the mouse handlers test against those, so hits depend on a paint having
 * run. Edits by bar or by text end in the knob's setValue or in a mapping record, and
 * commitTextEdit must run while knob still points to the control being edited.
 */
#include "controls/InfoPanel.h"
#include "controls/ControlColours.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"
#include "processor/ModulationRouter.h"

namespace
{
constexpr float panelInset = 2.0f;
constexpr float panelCornerRadius = 10.0f;
constexpr float panelOutlineThickness = 1.5f;
constexpr float padding = 12.0f;
constexpr float titleHeight = 28.0f, titleGap = 4.0f, titleFontHeight = 20.0f;
constexpr float valueRowHeight = 22.0f, valueRowGap = 4.0f, valueLabelWidth = 50.0f;
constexpr float barHeight = 12.0f, valueBarGap = 8.0f;
constexpr float modRowHeight = 20.0f, modRowGap = 4.0f, modBarGap = 6.0f;
constexpr float modNameIndent = 11.0f, modNameWidth = 70.0f, modDotDiameter = 8.0f;
constexpr float labelFontHeight = 13.0f, boxFontHeight = 14.0f;
constexpr float boxRadius = 3.0f, boxOutline = 1.0f;
constexpr float trackHeight = 4.0f, trackRadius = 2.0f, knobDotDiameter = 10.0f;
constexpr float modFillAlpha = 0.8f;
constexpr int maxTextLines = 10;
constexpr int edgeGap = 5;
constexpr int halfWidth = InfoPanel::panelWidth / 2;
// Half the panel width plus the edge gap, 140 + 5: an anchor centred further left still gets a
// panel whose left edge is at 5.
constexpr int minCentreX = 145;
constexpr int defaultPosition = 50;

juce::Rectangle<float> track (juce::Rectangle<float> bar)
{
    return { bar.getX(), bar.getCentreY() - 0.5f * trackHeight, bar.getWidth(), trackHeight };
}

void knobDot (juce::Graphics& g, float x, float y)
{
    g.setColour (juce::Colours::white);
    g.fillEllipse (x - 0.5f * knobDotDiameter, y - 0.5f * knobDotDiameter, knobDotDiameter, knobDotDiameter);
}
} // namespace

InfoPanel::InfoPanel()
{
    setVisible (false);
    setInterceptsMouseClicks (true, true);

    editor.setJustification (juce::Justification::centred);
    editor.setFont (ControlFont::plain (boxFontHeight));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (ControlColours::infoBoxFill));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (ControlColours::accentGreen));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (ControlColours::accentGreen));
    editor.onReturnKey = [this] { commitTextEdit(); };
    editor.onFocusLost = [this] { commitTextEdit(); };
    addChildComponent (editor);
}

InfoPanel::~InfoPanel()
{
    // The editor loses its focus while it is destroyed; nothing may commit then.
    editor.onReturnKey = nullptr;
    editor.onFocusLost = nullptr;
}

// With a knob, two mappings and 33.6 of text, the height is 98 + 2 * 44 + 34 = 220. The result is
// held between 60 and 500, whatever the text needs.
int InfoPanel::panelHeight (bool withKnob, int mappings, float textHeight) noexcept
{
    const auto h = (withKnob ? heightWithKnob : heightWithoutKnob) + heightPerMapping * mappings
                   + (int) std::ceil (textHeight);
    return juce::jlimit (minHeight, maxHeight, h);
}

// Centres the panel under the anchor, but moves it left when it would pass the parent's right
// edge. In a parent 600 wide, an anchor centred at 500 would need 640, so x becomes 600 - 280 - 5
// = 315.
juce::Point<int> InfoPanel::panelPosition (juce::Rectangle<int> a, int parentWidth, int parentHeight,
                                           int height) noexcept
{
    const auto cx = std::max (a.getX() + a.getWidth() / 2, minCentreX);
    const auto x = cx + halfWidth > parentWidth - edgeGap ? parentWidth - panelWidth - edgeGap : cx - halfWidth;
    auto y = a.getBottom() + edgeGap;
    // With no room below, the panel goes above the anchor. If that passes the top as well, y is
    // held at 5 and the panel may cover the anchor.
    if (a.getBottom() + edgeGap + height > parentHeight - edgeGap)
        y = a.getY() - height - edgeGap;
    if (y < edgeGap + 1)
        y = edgeGap;
    return { x, y };
}

// Lays the text out with the font and width that paint has for it: 252 is what 280 leaves after an
// inset of 2 and a padding of 12 on both sides.
float InfoPanel::measureTextHeight (const juce::String& helpText)
{
    juce::AttributedString s;
    s.append (helpText, ControlFont::plain (textFontHeight), juce::Colour (ControlColours::infoText));
    juce::TextLayout layout;
    layout.createLayout (s, (float) textWrapWidth);
    return layout.getHeight();
}

// A stored 0.25 reads 0.500; commitTextEdit halves a typed number again to match.
juce::String InfoPanel::formatAmount (float storedAmount)
{
    return juce::String (2.0f * storedAmount, 3);
}

InfoPanel::Layout InfoPanel::layoutFor (juce::Rectangle<float> bounds, bool withKnob, int mappingRows) noexcept
{
    Layout l;
    const auto r = bounds.reduced (panelInset);
    const auto x = r.getX() + padding;
    const auto w = std::max (r.getWidth() - 2.0f * padding, 0.0f);
    auto y = r.getY() + padding;
    auto left = std::max (r.getHeight() - 2.0f * padding, 0.0f);

    // Each row takes what it needs of what is left, then its gap.
    const auto take = [&] (float height, float gap)
    {
        // In a low panel a row shrinks to the space left, down to height 0. For bounds 220 high,
        // the title takes 28 from y = 14 and the value row starts at 14 + 28 + 4 = 46, so the
        // order of the take calls is the order on screen.
        const auto got = juce::jlimit (0.0f, height, left);
        const juce::Rectangle<float> row { x, y, w, got };
        y += got + gap;
        left = std::max (left - got - gap, 0.0f);
        return row;
    };

    l.title = take (titleHeight, titleGap);
    if (withKnob)
    {
        const auto valueRow = take (valueRowHeight, valueRowGap);
        const auto labelWidth = std::min (w, valueLabelWidth);
        l.valueLabel = valueRow.withWidth (labelWidth);
        l.valueBox = valueRow.withTrimmedLeft (labelWidth);
        l.valueBar = take (barHeight, valueBarGap);

        l.rows = std::min (mappingRows, maxRows);
        const auto nameRight = std::min (w, modNameWidth);
        for (int k = 0; k < l.rows; ++k)
        {
            const auto row = take (modRowHeight, modRowGap);
            l.modDots[(size_t) k] = { x, row.getCentreY() - 0.5f * modDotDiameter, modDotDiameter, modDotDiameter };
            // The name runs from 11 to 70 right of x, clear of the dot, and the amount box starts
            // where it ends.
            l.modNames[(size_t) k] = row.withTrimmedLeft (std::min (modNameIndent, nameRight)).withRight (x + nameRight);
            l.modBoxes[(size_t) k] = row.withTrimmedLeft (nameRight);
            l.modBars[(size_t) k] = take (barHeight, modBarGap);
        }
    }
    l.text = { x, y, w, left };
    return l;
}

int InfoPanel::activeMappingCount() const
{
    // A knob without a router or a target slot counts as having no mappings, so the panel gets no
    // rows for them.
    if (knob == nullptr || knob->assign.router == nullptr || knob->assign.targetSlot < 0)
        return 0;
    return knob->assign.router->getMappingCount (knob->assign.targetSlot);
}

void InfoPanel::showForKnob (const juce::String& newTitle, const juce::String& newText, juce::Component* newAnchor,
                             KnobController* newKnob)
{
    // A second click on the same control closes its help.
    if (isVisible() && newAnchor == anchor)
    {
        hide();
        return;
    }

    anchor = newAnchor;
    title = newTitle;
    text = newText;
    knob = newKnob;
    // editRow is cleared before the editor is hidden: hiding can take its focus and call
    // commitTextEdit, which would otherwise write the old text to the new knob.
    editRow = -1;
    rowCount = 0;
    dragRow = -1;
    editor.setVisible (false);

    // knob and text must be set by now, as the mapping count and the text height are read from
    // them.
    const auto height = panelHeight (knob != nullptr, activeMappingCount(), measureTextHeight (text));
    juce::Point<int> position { defaultPosition, defaultPosition };
    if (auto* parent = getParentComponent(); parent != nullptr && anchor != nullptr)
        position = panelPosition (parent->getLocalArea (anchor, anchor->getLocalBounds()), parent->getWidth(),
                                  parent->getHeight(), height);

    setBounds (position.x, position.y, panelWidth, height);
    setVisible (true);
    toFront (false);
    repaint();
}

void InfoPanel::hide()
{
    // Commits first, while knob is still set; once the pointer is cleared, the typed number would
    // be dropped.
    commitTextEdit();
    knob = nullptr;
    anchor = nullptr;
    setVisible (false);
}

juce::String InfoPanel::getDisplayValue() const
{
    if (knob == nullptr)
        return {};
    const auto range = knob->getMaximum() - knob->getMinimum();
    // Wider ranges show fewer decimals: a span of 1 shows three, -1 to 1 spans 2 and shows two, 0
    // to 100 shows one.
    const int decimals = range <= 1.0 ? 3 : (range <= 10.0 ? 2 : 1);
    return juce::String (knob->getValue(), decimals);
}

double InfoPanel::getNormalisedValue() const
{
    if (knob == nullptr || knob->getMaximum() <= knob->getMinimum())
        return 0.0;
    return (knob->getValue() - knob->getMinimum()) / (knob->getMaximum() - knob->getMinimum());
}

void InfoPanel::updateValueFromNorm (double t)
{
    if (knob == nullptr)
        return;
    // t is not limited here, since setValue clamps to the knob's range. It notifies, so a changed
    // value reaches onValueChange as it does when the knob itself is turned.
    knob->setValue (knob->getMinimum() + t * (knob->getMaximum() - knob->getMinimum()), true);
    knob->updateDisplay();
    knob->knob.repaint();
    repaint();
}

void InfoPanel::updateModAmount (int row, float amount)
{
    if (knob == nullptr || knob->assign.router == nullptr || knob->assign.targetSlot < 0)
        return;
    auto* table = knob->assign.router->getMappingsMutable (knob->assign.targetSlot);
    if (table == nullptr)
        return;

    // The audio thread reads these records: rewrite the amount through the record itself.
    for (int i = 0, active = 0; i < ModulationRouter::mappingsPerTarget; ++i)
    {
        if (! table->get (i).active)
            continue;
        // row counts active mappings only, in table order, just as paintModRows numbers them. With
        // records 0 and 3 active, row 1 is record 3.
        if (active++ == row)
        {
            table->update (i, [amount] (ModulationMapping& m)
            {
                // The mapping may have been removed between get and this call; then its amount is
                // left untouched.
                if (! m.active)
                    return false;
                m.amount = amount;
                return true;
            });
            break;
        }
    }

    // The arcs on the knob face are worked out from the amounts, so they have to be rebuilt here.
    knob->updateDisplay();
    knob->knob.repaint();
    repaint();
}

void InfoPanel::startTextEditing (int row)
{
    if (knob == nullptr)
        return;

    editRow = row;
    if (row == 0)
    {
        editor.setText (getDisplayValue(), false);
        editor.setBounds (valueBox.toNearestInt());
    }
    else
    {
        // row is one above the mapping's own row here, as 0 stands for the value. A mapping that
        // is no longer there leaves the amount at 0.
        float amount = 0.0f;
        if (const auto* table = knob->assign.router != nullptr ? knob->assign.router->getMappings (knob->assign.targetSlot)
                                                               : nullptr)
            for (int i = 0, active = 0; i < ModulationRouter::mappingsPerTarget; ++i)
                if (const auto m = table->get (i); m.active && active++ == row - 1)
                {
                    amount = m.amount;
                    break;
                }
        editor.setText (formatAmount (amount), false);
        editor.setBounds (modBoxes[(size_t) juce::jlimit (0, maxRows - 1, row - 1)].toNearestInt());
    }

    // The editor can take the focus only once it is visible, and selecting everything lets the
    // first key replace the old number.
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void InfoPanel::commitTextEdit()
{
    // editRow is cleared first: hiding the editor takes its focus, which commits again.
    const auto row = std::exchange (editRow, -1);
    if (row >= 0 && knob != nullptr)
    {
        // "nan" parses as NaN, which no clamp catches; it is no number, so it reads as 0.
        // Infinities clamp to the range like any other number outside it.
        auto v = editor.getText().trim().getDoubleValue();
        if (std::isnan (v))
            v = 0.0;
        // Amounts are typed in the doubled scale: 0.5 is stored as 0.25, and 3 is clamped to 1 and
        // stored as 0.5.
        if (row == 0)
            knob->setValue (juce::jlimit (knob->getMinimum(), knob->getMaximum(), v), true);
        else
            updateModAmount (row - 1, (float) juce::jlimit (-1.0, 1.0, v) / 2.0f);
    }
    editor.setVisible (false);
    repaint();
}

void InfoPanel::setValueFromBar (float x)
{
    // A bar without width gives 0 instead of a division by zero. A drag past either end is clamped
    // to that end of the range.
    const auto t = valueBar.getWidth() > 0.0f ? (x - valueBar.getX()) / valueBar.getWidth() : 0.0f;
    updateValueFromNorm (juce::jlimit (0.0, 1.0, (double) t));
}

void InfoPanel::setAmountFromBar (int row, float x)
{
    const auto& bar = modBars[(size_t) row];
    // A bar without width reads as its middle, amount 0. Otherwise three quarters across gives
    // 0.75 * 2 - 1 = 0.5, stored as 0.25.
    const auto t = bar.getWidth() > 0.0f ? (x - bar.getX()) / bar.getWidth() : 0.5f;
    updateModAmount (row, juce::jlimit (-1.0f, 1.0f, t * 2.0f - 1.0f) / 2.0f);
}

// The first rectangle hit decides. A box opens the editor; a bar jumps to the pointer at once and
// starts a drag; a press anywhere else, or on help without a knob, closes the panel.
void InfoPanel::mouseDown (const juce::MouseEvent& e)
{
    if (knob != nullptr)
    {
        const auto p = e.position;
        if (valueBox.contains (p))
            return startTextEditing (0);
        if (valueBar.contains (p))
        {
            setValueFromBar (p.x);
            dragRow = 0;
            return;
        }
        for (int k = 0; k < rowCount; ++k)
        {
            if (modBoxes[(size_t) k].contains (p))
                return startTextEditing (k + 1);
            if (modBars[(size_t) k].contains (p))
            {
                setAmountFromBar (k, p.x);
                dragRow = k + 1;
                return;
            }
        }
    }
    hide();
}

void InfoPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (knob == nullptr)
        return;
    // The pointer may leave the bar while dragging, since dragRow and not the position picks the
    // target. The test against rowCount stops a drag whose row was not in the last paint.
    if (dragRow == 0)
        setValueFromBar (e.position.x);
    else if (dragRow > 0 && dragRow <= rowCount)
        setAmountFromBar (dragRow - 1, e.position.x);
}

void InfoPanel::mouseUp (const juce::MouseEvent&)
{
    dragRow = -1;
}

void InfoPanel::paintBox (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& boxText) const
{
    g.setColour (juce::Colour (ControlColours::infoBoxFill));
    g.fillRoundedRectangle (box, boxRadius);
    g.setColour (juce::Colour (ControlColours::infoPanelOutline));
    g.drawRoundedRectangle (box, boxRadius, boxOutline);
    g.setColour (juce::Colours::white);
    g.setFont (ControlFont::plain (boxFontHeight));
    g.drawText (boxText, box, juce::Justification::centred, true);
}

// Walks the table and packs the active mappings into consecutive rows, keeping the boxes and bars
// it draws for the mouse handlers. knob must not be null, which paint checks before the call.
void InfoPanel::paintModRows (juce::Graphics& g, const Layout& l)
{
    const auto* router = knob->assign.router;
    const auto* table = router != nullptr ? router->getMappings (knob->assign.targetSlot) : nullptr;
    if (table == nullptr)
        return;

    int row = 0;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget && row < l.rows; ++i)
    {
        const auto m = table->get (i);
        if (! m.active)
            continue;

        const auto k = (size_t) row;
        const auto colour = router->getSourceColour (m.source);
        g.setColour (colour);
        g.fillEllipse (l.modDots[k]);
        g.setColour (juce::Colour (ControlColours::infoText));
        g.setFont (ControlFont::plain (labelFontHeight));
        g.drawText (ModulationRouter::getSourceName (m.source), l.modNames[k], juce::Justification::centredLeft, true);

        modBoxes[k] = l.modBoxes[k];
        if (editRow != row + 1)
            paintBox (g, l.modBoxes[k], formatAmount (m.amount));

        const auto bar = l.modBars[k];
        modBars[k] = bar;
        const auto t = track (bar);
        g.setColour (juce::Colour (ControlColours::buttonOff));
        g.fillRoundedRectangle (t, trackRadius);
        const auto middle = bar.getCentreX();
        g.setColour (juce::Colour (ControlColours::infoCentreMark));
        g.fillRect (middle - 0.5f, t.getY(), 1.0f, trackHeight);
        // The reverse of setAmountFromBar: a stored 0.25 lies at (0.5 + 1) / 2 = 0.75 of the
        // width, and 0 at the middle.
        const auto position = bar.getX() + bar.getWidth() * (2.0f * m.amount + 1.0f) / 2.0f;
        g.setColour (colour.withAlpha (modFillAlpha));
        // A negative amount lies left of the middle, so the edges are put in order to keep the
        // width positive.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (std::min (middle, position), t.getY(),
                                                                std::max (middle, position), t.getBottom()));
        knobDot (g, position, bar.getCentreY());
        ++row;
    }
    // Counts the rows that were drawn, which can differ from l.rows if the table changed after the
    // layout was made.
    rowCount = row;
}

void InfoPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (panelInset);
    g.setColour (juce::Colour (ControlColours::infoPanelFill));
    g.fillRoundedRectangle (bounds, panelCornerRadius);
    g.setColour (juce::Colour (ControlColours::infoPanelOutline));
    g.drawRoundedRectangle (bounds, panelCornerRadius, panelOutlineThickness);

    // Laid out anew on each paint, while the panel's height stays as showForKnob set it: a mapping
    // added since then takes its row out of the text's space.
    const auto l = layoutFor (getLocalBounds().toFloat(), knob != nullptr, activeMappingCount());

    g.setColour (juce::Colour (ControlColours::accentGreen));
    g.setFont (ControlFont::bold (titleFontHeight));
    g.drawText (title, l.title, juce::Justification::centredLeft, true);

    // Cleared first, as paintModRows returns early without a table and no old row may stay
    // clickable.
    rowCount = 0;
    if (knob != nullptr)
    {
        g.setColour (juce::Colour (ControlColours::infoLabel));
        g.setFont (ControlFont::plain (labelFontHeight));
        g.drawText ("Value", l.valueLabel, juce::Justification::centredLeft, true);
        valueBox = l.valueBox;
        if (editRow != 0)
            paintBox (g, valueBox, getDisplayValue());

        valueBar = l.valueBar;
        const auto t = track (valueBar);
        const auto norm = (float) getNormalisedValue();
        g.setColour (juce::Colour (ControlColours::buttonOff));
        g.fillRoundedRectangle (t, trackRadius);
        g.setColour (juce::Colour (ControlColours::accentGreen));
        g.fillRoundedRectangle (t.withWidth (t.getWidth() * norm), trackRadius);
        knobDot (g, valueBar.getX() + valueBar.getWidth() * norm, valueBar.getCentreY());

        paintModRows (g, l);
    }

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colour (ControlColours::infoText));
        g.setFont (ControlFont::plain (textFontHeight));
        g.drawFittedText (text, l.text.toNearestInt(), juce::Justification::topLeft, maxTextLines, 1.0f);
    }
}
