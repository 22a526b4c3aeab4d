#pragma once

#include <JuceHeader.h>
#include <memory>

// The look, layout rows and drag shared by the pop-ups over the user's own files (presets,
// colour palettes): a translucent panel with a blue outline, a title row with "X", a list,
// and a bottom row of name field, "Save" and "Del".
namespace PopupLook
{
    inline const juce::Colour fieldFill { 0xFF2A2A4A };
    inline const juce::Colour fieldOutline { 0xFF555577 };
    inline const juce::Colour buttonFill { 0xFF0A0A1E };
    inline const juce::Colour accent { 0xFF42A5F5 };
    constexpr int rowHeight = 22;
    constexpr int bottomRow = 26;
    constexpr int gap = 4;

    // The editor's flat button look with a smaller face, so "Save" and "Saved!" fit their cells.
    std::unique_ptr<juce::LookAndFeel> makeButtonLook();

    void styleTitle (juce::Label&, const juce::String& text);
    void styleCloseButton (juce::TextButton&);
    void styleList (juce::ListBox&, juce::ListBoxModel&);
    void styleNameField (juce::TextEditor&, const juce::String& textWhenEmpty);
    void styleSaveButton (juce::TextButton&);
    void styleDeleteButton (juce::TextButton&);

    void paintPanel (juce::Graphics&, juce::Rectangle<int> bounds);

    // A list row: its fill and the name in white from the left, in nameWidth pixels.
    void paintRow (juce::Graphics&, const juce::String& name, int nameWidth, int height, bool selected);

    // Lays out "X" and the title in the top row of the panel; returns the area below it, less
    // the right-hand column that holds only "X", after the gap.
    juce::Rectangle<int> layoutTopRow (juce::Rectangle<int> panel, juce::Component& close, juce::Component& title);

    // Takes the bottom row off the area and puts "Del" and "Save" at its right end; returns the rest of the row.
    juce::Rectangle<int> layoutBottomRow (juce::Rectangle<int>& area, juce::Component& save, juce::Component& del);

    // Inset of a control in its bottom-row cell.
    inline juce::Rectangle<int> inCell (juce::Rectangle<int> cell) { return cell.reduced (2, 0); }

    // The button shows the text for a second, then "Save" again, unless it is gone by then.
    void flashSaveCaption (juce::TextButton&, const juce::String& text);

    // A press on the panel itself in its top band starts a drag; anywhere else it does not (x < 0).
    juce::Point<int> dragStartFor (const juce::Component& popup, const juce::MouseEvent&);
    void dragPopup (juce::Component& popup, juce::Point<int> dragStart, const juce::MouseEvent&);
}
