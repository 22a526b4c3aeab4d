#pragma once

#include <JuceHeader.h>
#include <memory>
#include <vector>
#include "controls/ControlColours.h"

// The flat text button of the module panels and the editor's button clusters:
// a rounded box, brighter while hovered or pressed, grey while toggled on, with
// one or two lines of text whose font shrinks until every line fits. In info
// mode it shows its help instead of clicking. Message thread only.
class SlotButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 defaultBg = ControlColours::controlBox;
    static constexpr juce::uint32 toggledOnFill = ControlColours::toggledOn;
    static constexpr float minFontHeight = 6.0f;

    explicit SlotButton (const juce::String& label);
    ~SlotButton() override;

    // The font height that fits every line of text into a box of the given size.
    static float fitFontHeight (const juce::String& text, float boxWidth, float boxHeight);

    void mouseDown (const juce::MouseEvent&) override;
    juce::String getHelpTitle() const;
    // True when the press is on a SlotButton that shows its help instead: info mode takes it
    // before anything else, so a row listening to the button leaves it alone too.
    static bool pressShowsHelp (const juce::MouseEvent&) noexcept;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String infoText;
    juce::String helpTitle;           // the help's title; empty: the caption without its line breaks
    juce::Colour bgColour { defaultBg };
    juce::Colour textColour { juce::Colours::white };
    bool useTextColour = false;
    // A ctrl-click, like the right button, belongs to the colour pop-up of the button's row.
    bool ctrlClickIsRowPopup = false;

private:
    // The presses the button leaves to its row's colour pop-up: it never clicks on them.
    bool isRowPopupClick (const juce::ModifierKeys&) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotButton)
};

// Two to four SlotButtons made from a list of labels and placed in one of five
// fixed patterns with one-pixel gaps.
class SlotButtonGroup : public juce::Component
{
public:
    enum Layout : int
    {
        twoRows = 0,
        fourRows = 1,
        twoColumns = 2,
        twoByTwo = 3,
        oneOverThree = 4
    };

    SlotButtonGroup (Layout groupLayout, const juce::StringArray& labels);
    ~SlotButtonGroup() override;

    // The places of a layout's buttons inside the bounds, in label order.
    static std::vector<juce::Rectangle<int>> placesFor (Layout, juce::Rectangle<int> bounds);

    // The i-th button, or null when there is none.
    SlotButton* getButton (int i) const noexcept;
    int getNumButtons() const noexcept { return (int) buttons.size(); }

    void resized() override;

private:
    const Layout layout;
    std::vector<std::unique_ptr<SlotButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotButtonGroup)
};
