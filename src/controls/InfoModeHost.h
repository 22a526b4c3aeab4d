#pragma once

#include <JuceHeader.h>

class InfoButton;
class InfoPanel;

// The window that owns an info button and its help panel: the editor. A control reads the info
// mode of the window it sits in, so that two open editors never share one, and a help panel
// only ever shows controls of its own window. Message thread only.
class InfoModeHost
{
public:
    virtual ~InfoModeHost() = default;

    virtual InfoButton& getInfoButton() noexcept = 0;
    virtual InfoPanel& getInfoPanel() noexcept = 0;

    // The host that control sits in, or null when it sits in none.
    static InfoModeHost* of (const juce::Component& control) noexcept
    {
        return control.findParentComponentOfClass<InfoModeHost>();
    }
};
