#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <array>
#include <functional>
#include "controls/ColourPicker.h"
#include "controls/SlotButton.h"

// The button row of one step sequencer: retrigger and per note on top, note sync and
// step count below. "R" spans the top row while "PN" is hidden. A right-click or a
// ctrl-click, on the row or any of its buttons, opens the colour pop-up. Message thread only.
class StepSeqButtons : public juce::Component
{
public:
    StepSeqButtons()
    {
        for (auto* b : buttons())
        {
            addAndMakeVisible (b);
            // A right-click or ctrl-click on a button recolours the row; the button itself ignores it.
            b->ctrlClickIsRowPopup = true;
            b->addMouseListener (this, false);
        }
    }

    ~StepSeqButtons() override
    {
        for (auto* b : buttons())
            b->removeMouseListener (this);
    }

    std::array<SlotButton*, 4> buttons() noexcept { return { &retrigButton, &perNoteButton, &noteSyncButton, &stepCountButton }; }

    void resized() override
    {
        const auto x = 0, y = 0, w = getWidth(), h = getHeight();
        const auto hw = w / 2, hh = h / 2;
        const auto box = [] (int bx, int by, int bw, int bh)
        { return juce::Rectangle<int> (bx, by, std::max (bw, 0), std::max (bh, 0)); };

        if (perNoteButton.isVisible())
        {
            retrigButton.setBounds (box (x + 1, y + 1, hw - 2, hh - 2));
            perNoteButton.setBounds (box (x + hw + 1, y + 1, w - hw - 2, hh - 2));
        }
        else
        {
            retrigButton.setBounds (box (x + 1, y + 1, w - 2, hh - 2));
        }
        noteSyncButton.setBounds (box (x + 1, y + hh + 1, hw - 2, h - hh - 2));
        stepCountButton.setBounds (box (x + hw + 1, y + hh + 1, w - hw - 2, h - hh - 2));
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Info mode comes first: a button that shows its help asks for no colour.
        if (SlotButton::pressShowsHelp (e))
            return;
        const bool colourClick = e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
        if (! colourClick)
        {
            if (e.eventComponent == this)
                juce::Component::mouseDown (e);
            return;
        }

        const auto applyToRow = ColourPicker::whileAlive (this, [] (StepSeqButtons& row, juce::Colour c) { row.applyColour (c); });
        ColourPicker::showGroupOrPlain (*this, localAreaToGlobal (getLocalBounds()),
                                        retrigButton.findColour (juce::TextButton::textColourOffId),
                                        colourGroup.isNotEmpty() && onGroupColour != nullptr,
                                        ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<StepSeqButtons>),
                                        applyToRow, applyToRow);
    }

    // The "Individual" or plain choice: the four buttons' texts only.
    void applyColour (juce::Colour c)
    {
        for (auto* b : buttons())
        {
            b->setColour (juce::TextButton::textColourOffId, c);
            b->setColour (juce::TextButton::textColourOnId, c);
            b->textColour = c;
            b->useTextColour = true;
            b->repaint();
        }
        repaint();
        if (onColourChanged)
            onColourChanged();
    }

    SlotButton retrigButton { "R" };
    SlotButton perNoteButton { "PN" };
    SlotButton noteSyncButton { juce::String() };
    SlotButton stepCountButton { "*" };
    juce::String colourGroup;
    std::function<void (juce::Colour)> onGroupColour;
    std::function<void()> onColourChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqButtons)
};
