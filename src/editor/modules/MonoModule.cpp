/*
 * Drives three toggle buttons for mono play beside one Glide knob, which is left to the base
 * class. A click flips the button, then its handler copies the new state into the mirror and
 * writes the parameter. syncToggles() goes the other way, from the parameters to the mirror and
 * the buttons, and runs at wiring, at a spawn and after host changes. It sets the buttons without
 * notification, so following the host does not write back to it.
 */
#include "editor/modules/MonoModule.h"

#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* glideHelp =
    "Controls the portamento time between notes. Higher values create a slower pitch glide.";

constexpr ParameterReset monoResets[] {
    { "monoEnabled", 0.0f }, { "glideTime", 0.0f }, { "glideMode", 0.0f }, { "monoRetrigger", 1.0f },
};
constexpr juce::uint32 monoText = 0xFFCCCCCC;
constexpr juce::uint32 monoOnFill = 0xFF3A5A3A;
constexpr juce::uint32 monoOffFill = 0xFF0A0A1E;
} // namespace

MonoModule::MonoModule (ZelnEditor& owner) : KnobRowModule (owner, kindCode, { nullptr, monoResets, nullptr, true, false })
{
    setRows ({ { &glide, { nullptr, "Glide", "glideTime", 0, false, true, glideHelp }, "glide" } });
}

void MonoModule::wire()
{
    // The text has the same colour in both states, so only the fill tells on from off.
    for (auto* button : { &monoButton, &leftButton, &rightButton })
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (monoText));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (monoText));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (monoOnFill));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (monoOffFill));
        button->setClickingTogglesState (true);
    }
    syncToggles();
    monoButton.onClick = [this] { toggleMono(); };
    leftButton.onClick = [this] { toggleGlideMode(); };
    rightButton.onClick = [this] { toggleRetrigger(); };
    for (auto* button : { &monoButton, &leftButton, &rightButton })
        group.addAndMakeVisible (button);
    // The three buttons are children of the group, so hiding or showing the group does the same
    // for all of them. addChildComponent() leaves it hidden until a spawn.
    editor.grid.addChildComponent (group);
    KnobRowModule::wire();
}

ModuleParts MonoModule::parts (int)
{
    return ModuleParts::row ({ &group, &glide });
}

void MonoModule::placeInside()
{
    // Button bounds are relative to the group, so only its size matters. The group must have been
    // placed first, or the size read here is out of date.
    const auto places = EditorLayout::monoGroupButtons (group.getWidth(), group.getHeight());
    monoButton.setBounds (places[0]);
    leftButton.setBounds (places[1]);
    rightButton.setBounds (places[2]);
}

// A despawn put the mono parameters back, so a spawned group reads them afresh.
void MonoModule::spawned (int instance)
{
    KnobRowModule::spawned (instance);
    syncToggles();
}

void MonoModule::despawned (int instance)
{
    KnobRowModule::despawned (instance);
    // Only the Mono button is cleared by hand. L and R keep their last look until the next
    // syncToggles(), which a spawn runs.
    monoButton.setToggleState (false, juce::dontSendNotification);
    mirror.mono = false;
}

void MonoModule::followHostChanges()
{
    syncToggles();
}

//==============================================================================
void MonoModule::toggleMono()
{
    // The button has already flipped when onClick runs, so this reads the new state.
    mirror.mono = monoButton.getToggleState();
    ParameterWrites::onOff (editor.processor.apvts, "monoEnabled", mirror.mono);
}

// "glideMode" 0 is the legato glide that L shows lit.
void MonoModule::toggleGlideMode()
{
    mirror.left = leftButton.getToggleState();
    // Inverted to match the read in syncToggles(): L lit writes off, L unlit writes on.
    ParameterWrites::onOff (editor.processor.apvts, "glideMode", ! mirror.left);
}

void MonoModule::toggleRetrigger()
{
    mirror.right = rightButton.getToggleState();
    ParameterWrites::onOff (editor.processor.apvts, "monoRetrigger", mirror.right);
}

// After the values in monoResets, monoEnabled 0, glideMode 0 and monoRetrigger 1 give Mono unlit,
// L lit and R lit.
void MonoModule::syncToggles()
{
    auto& apvts = editor.processor.apvts;
    mirror.mono = ParameterWrites::isOn (apvts, "monoEnabled");
    mirror.left = ! ParameterWrites::isOn (apvts, "glideMode");        // 0 is the legato glide
    mirror.right = ParameterWrites::isOn (apvts, "monoRetrigger");
    monoButton.setToggleState (mirror.mono, juce::dontSendNotification);
    leftButton.setToggleState (mirror.left, juce::dontSendNotification);
    rightButton.setToggleState (mirror.right, juce::dontSendNotification);
}

//==============================================================================
void ZelnEditor::toggleMono()           { modules.get<MonoModule>().toggleMono(); }
// Nothing is flipped here: the button must already hold the wanted state, as it does after a
// click.
void ZelnEditor::toggleGlideMode()      { modules.get<MonoModule>().toggleGlideMode(); }
void ZelnEditor::toggleMonoRetrigger()  { modules.get<MonoModule>().toggleRetrigger(); }
