#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "engine/Delay.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr juce::uint32 topBarFill = 0xFF0A0A1E;
constexpr juce::uint32 topBarText = 0xFFFFFFFF;

void setTextColours (juce::Button& button, juce::Colour c)
{
    button.setColour (juce::TextButton::textColourOffId, c);
    button.setColour (juce::TextButton::textColourOnId, c);
}
} // namespace

// The top bar's SET and SAVE and Freeze.
void ZelnEditor::wireTopBarAndEffects()
{
    // SET and SAVE are the editor's own, stacked over the preset strip's first cell.
    for (auto* button : { &topSetButton, &topSaveButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (topBarFill));
        setTextColours (*button, juce::Colour (topBarText));
        addAndMakeVisible (button);
    }
    topSetButton.onClick = [this] { openSettingsPanel(); };
    topSaveButton.onClick = [this] { togglePresetBrowser(); };

    auto& freeze = processor.effectsChain.getFreeze();
    freezeButton.progress = &freeze.position;
    freezeButton.frozen = &processor.freezeFrozenPlaying.atomic();
    freezeButton.switchedOn = &freeze.active;
    freezeButton.onClick = [this] { toggleFreeze(); };
    addToGrid ({ &freezeButton }, true);
}
