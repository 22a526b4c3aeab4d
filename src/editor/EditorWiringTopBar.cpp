#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "engine/Delay.h"
#include "processor/PluginProcessor.h"

namespace
{
using E = ZelnEditor;
using KnobBindings::help;
namespace H = HelpTexts;

constexpr juce::uint32 topBarFill = 0xFF0A0A1E;
constexpr juce::uint32 topBarText = 0xFFFFFFFF;
constexpr juce::uint32 actionColour = 0xFFFF8A65;
constexpr int numActionSources = 8;
constexpr double actionDepthCentre = 0.5;      // a double-click returns Depth to "no modulation"

// Action texts get the shared first paragraph in front.
const KnobBinding actionKnobs[] {
    { &E::attractionKnob, "Attraction", "attraction", 0, true, true, H::actionAttraction },
    { &E::repulsionKnob, "Repulsion", "actionRepulsion", 0, true, true, H::actionRepulsion },
    { &E::frictionKnob, "Friction", "actionFriction", 0, false, true, H::actionFriction },
    { &E::actionDepthKnob, "Depth", "actionDepth", 0, true, true, H::actionDepth },
    { &E::actionSmoothKnob, "Smooth", "actionSmooth", 0, false, true, H::actionSmooth },
};

juce::String actionHelp (const char* own)
{
    return help (H::actionIntro) + "\n\n" + help (own);
}

void setTextColours (juce::Button& button, juce::Colour c)
{
    button.setColour (juce::TextButton::textColourOffId, c);
    button.setColour (juce::TextButton::textColourOnId, c);
}

void makeToggle (SlotButton& button, const juce::String& text, std::function<void()> onClick)
{
    button.setClickingTogglesState (true);
    button.infoText = text;
    button.onClick = std::move (onClick);
}
} // namespace

// The top bar's SET and SAVE, Action and Freeze.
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


    for (const auto& row : actionKnobs)
    {
        KnobBindings::apply (*this, this->*(row.knob), row);
        (this->*(row.knob)).infoText = actionHelp (row.help);
    }
    const auto depth = actionDepthKnob.getValue();
    actionDepthKnob.setRange (0.0, 1.0, actionDepthCentre);
    actionDepthKnob.setValue (depth, false);

    const juce::Colour action (actionColour);
    showArrowColour (actionArrow, action);
    for (int s = 0; s < numActionSources; ++s)
        processor.router.setSourceColour (firstActionSource + s, action);
    actionArrow.onColourChanged = [this] (juce::Colour c) { setActionColour (c); };
    actionArrow.onClick = [this] { toggleActionAssign(); };
    actionArrow.infoText = actionHelp (H::actionArrow);
    actionArrow.infoTitle = "Action Modulator";
    addToGrid ({ &actionArrow }, false);

    autoDampButton.helpTitle = "Auto Damp";
    sameFormButton.helpTitle = "Same Form";
    makeToggle (autoDampButton, actionHelp (H::autoDamp), [this] { toggleAutoDamp(); });
    autoDampButton.setToggleState (true, juce::dontSendNotification);
    makeToggle (sameFormButton, actionHelp (H::sameForm), [this] { toggleSameForm(); });
    addToGrid ({ &autoDampButton, &sameFormButton }, false);

    auto& freeze = processor.effectsChain.getFreeze();
    freezeButton.progress = &freeze.position;
    freezeButton.engaged = &processor.freezeFrozenPlaying.atomic();
    freezeButton.onClick = [this] { toggleFreeze(); };
    addToGrid ({ &freezeButton }, true);
}
