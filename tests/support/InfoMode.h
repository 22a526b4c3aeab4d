#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"

// Info mode switched on for the life of a test: an info button that is on and a
// help panel inside an editor-sized parent, installed as the process-wide ones.
namespace testsupport
{

class InfoModeOn
{
public:
    InfoModeOn()
    {
        editor.setSize (1000, 600);
        editor.addChildComponent (panel);
        button.infoMode = true;
        KnobController::globalInfoButton = &button;
        KnobController::globalInfoPanel = &panel;
    }

    ~InfoModeOn()
    {
        KnobController::globalInfoButton = nullptr;
        KnobController::globalInfoPanel = nullptr;
    }

    // Puts a control into the editor, where the panel can open next to it.
    void place (juce::Component& control, juce::Rectangle<int> bounds)
    {
        editor.addAndMakeVisible (control);
        control.setBounds (bounds);
    }

    bool showsHelp (const juce::String& title) const { return panel.isVisible() && panel.getTitle() == title; }

    juce::Component editor;
    InfoButton button;
    InfoPanel panel;
};

} // namespace testsupport
