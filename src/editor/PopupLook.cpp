/*
 * Gives pop-up panels their colours, fonts and geometry, and moves a panel that is dragged. No
 * state is kept here between calls: the pop-up owns its controls, its button look and its drag
 * start, and passes them in. Layout runs in sequence, since layoutTopRow returns the area that
 * layoutBottomRow then shrinks, and what remains is the caller's to fill. A drag likewise takes
 * two steps, dragStartFor on the press and dragPopup on each move.
 */
#include "editor/PopupLook.h"
#include "controls/CaptionFlash.h"
#include "controls/ControlFont.h"
#include "controls/MiniKnob.h"
#include "editor/PluginEditor.h"

namespace
{
struct CompactFlatLook : ZelnEditor::FlatButtonLnF
{
    juce::Font getTextButtonFont (juce::TextButton&, int) override
    {
        return juce::Font (ControlFont::typeface, 12.0f, juce::Font::plain);
    }
};

const juce::Colour panelFill (0xF0141428);
const juce::Colour rowSelected (0xFF1565C0);
const juce::Colour rowPlain (0xFF16213E);
constexpr int margin = 10;
constexpr int topRow = 24;
constexpr int deleteCell = 40;
constexpr int saveCell = 50;
// Measured from the panel's top edge: the title ends at 10 + 24 = 34, so the band covers all of
// it.
constexpr int dragBand = 40;
} // namespace

namespace PopupLook
{
// Components do not own their look, so the caller must keep the returned object alive while a
// button uses it.
std::unique_ptr<juce::LookAndFeel> makeButtonLook() { return std::make_unique<CompactFlatLook>(); }

void styleTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font ("DejaVu Sans", 18.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centredLeft);
    // Presses on the title fall through to the panel, which dragStartFor requires as the event's
    // component.
    label.setInterceptsMouseClicks (false, false);
}

void styleCloseButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

void styleList (juce::ListBox& list, juce::ListBoxModel& model)
{
    list.setModel (&model);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, MiniKnob::editorBgColour);
    list.setColour (juce::ListBox::outlineColourId, fieldOutline);
    list.setOutlineThickness (1);
}

void styleNameField (juce::TextEditor& field, const juce::String& textWhenEmpty)
{
    field.setColour (juce::TextEditor::backgroundColourId, fieldFill);
    field.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    field.setTextToShowWhenEmpty (textWhenEmpty, juce::Colour (0xFF666688));
}

void styleSaveButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, buttonFill);
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF00C853));
}

void styleDeleteButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, buttonFill);
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFF5252));
}

void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillAll (panelFill);
    g.setColour (accent);
    // The 2-pixel line is centred on its path, so the inset of 1 keeps it whole inside the panel.
    g.drawRoundedRectangle (bounds.toFloat().reduced (1.0f), 6.0f, 2.0f);
}

void paintRow (juce::Graphics& g, const juce::String& name, int nameWidth, int height, bool selected)
{
    g.fillAll (selected ? rowSelected : rowPlain);
    g.setFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain));
    g.setColour (juce::Colours::white);
    g.drawText (name, 8, 0, nameWidth, height, juce::Justification::centredLeft, true);
}

juce::Rectangle<int> layoutTopRow (juce::Rectangle<int> panel, juce::Component& close, juce::Component& title)
{
    auto area = panel.reduced (margin);
    auto top = area.removeFromTop (topRow);
    close.setBounds (top.removeFromRight (topRow));
    title.setBounds (top);
    // A panel 500 wide has 480 inside its margins and 456 after this cut.
    area.removeFromRight (topRow);
    area.removeFromTop (gap);
    return area;
}

juce::Rectangle<int> layoutBottomRow (juce::Rectangle<int>& area, juce::Component& save, juce::Component& del)
{
    auto bottom = area.removeFromBottom (bottomRow);
    // Cut first, so it ends up rightmost; its 40-pixel cell leaves a button 36 wide.
    del.setBounds (inCell (bottom.removeFromRight (deleteCell)));
    save.setBounds (inCell (bottom.removeFromRight (saveCell)));
    return bottom;
}

void flashSaveCaption (juce::TextButton& button, const juce::String& text)
{
    CaptionFlash::show (button, text, "Save");
}

juce::Point<int> dragStartFor (const juce::Component& popup, const juce::MouseEvent& e)
{
    return e.eventComponent == &popup && e.y < dragBand ? e.getPosition() : juce::Point<int> (-1, -1);
}

void dragPopup (juce::Component& popup, juce::Point<int> dragStart, const juce::MouseEvent& e)
{
    if (dragStart.x < 0 || e.eventComponent != &popup)
        return;
    // The event's position is relative to the popup, which moves along, so the difference is added
    // to the current position. Grabbed at (30, 12) with the mouse now at (35, 10), the popup
    // shifts by (5, -2) and the grabbed point is under the mouse again.
    popup.setTopLeftPosition (popup.getPosition() + e.getPosition() - dragStart);
}
} // namespace PopupLook
