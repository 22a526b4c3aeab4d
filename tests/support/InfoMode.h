#pragma once

#include <JuceHeader.h>
#include "controls/InfoModeHost.h"
#include "controls/KnobController.h"

// Info mode switched on for the life of a test: an editor-sized window that owns an info
// button, switched on, and a help panel, as the editor does. Controls placed in it use them.
namespace testsupport
{

class InfoHostWindow : public juce::Component, public InfoModeHost
{
public:
    InfoHostWindow()
    {
        setSize (1000, 600);
        addChildComponent (panel);
    }

    InfoButton& getInfoButton() noexcept override { return button; }
    InfoPanel& getInfoPanel() noexcept override { return panel; }

    InfoButton button;
    InfoPanel panel;
};

class InfoModeOn
{
public:
    InfoModeOn() { button.infoMode = true; }

    // Puts a control into the window, where it reads this info mode and the panel can open next to it.
    void place (juce::Component& control, juce::Rectangle<int> bounds)
    {
        editor.addAndMakeVisible (control);
        control.setBounds (bounds);
    }

    bool showsHelp (const juce::String& title) const { return panel.isVisible() && panel.getTitle() == title; }

    InfoHostWindow editor;
    InfoButton& button = editor.button;
    InfoPanel& panel = editor.panel;
};

} // namespace testsupport
