#pragma once

#include <JuceHeader.h>
#include <functional>

// The one-slot Save/Load module; both clicks open the preset pop-up.
class SaveLoadPanel : public juce::Component
{
public:
    std::function<void()> onSaveClicked;
    std::function<void()> onLoadClicked;
};
