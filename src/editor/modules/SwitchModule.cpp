/*
 * Keeps one toggle button and one on/off parameter in step. A click runs toggled(), which writes
 * the parameter; a spawn, a parameter sync and a host change go the other way and set the button
 * with dontSendNotification, so showing a state never writes it back.
 */
#include "editor/modules/SwitchModule.h"

#include "editor/InfoModeToggle.h"
#include "editor/KnobBindings.h"
#include "processor/PluginProcessor.h"

SwitchModule::SwitchModule (ZelnEditor& owner, char kind, const juce::String& caption,
                            std::function<bool()> engineState, Traits t)
    : RackModule (owner, kind), button (caption), engineIsOn (std::move (engineState)), traits (t)
{
}

void SwitchModule::wire()
{
    button.setClickingTogglesState (true);
    button.infoText = KnobBindings::help (traits.help);
    button.onClick = [this] { toggled(); };
    editor.grid.addChildComponent (button);
}

ModuleParts SwitchModule::parts (int)
{
    return ModuleParts::row ({ &button });
}

void SwitchModule::toggled()
{
    // JUCE flips the button before it calls onClick, so the state read here is already the new
    // one.
    if (! InfoModeToggle::showHelpInstead (button))
        ParameterWrites::onOff (editor.processor.apvts, traits.parameterId, button.getToggleState());
}

void SwitchModule::spawned (int)
{
    button.setToggleState (engineIsOn(), juce::dontSendNotification);
}

void SwitchModule::despawned (int)
{
    editor.setParameterToValue (traits.parameterId, 0.0f);
    button.setToggleState (false, juce::dontSendNotification);
}

void SwitchModule::syncFromParameters()
{
    const bool on = ParameterWrites::isOn (editor.processor.apvts, traits.parameterId);
    button.setToggleState (on, juce::dontSendNotification);
}

void SwitchModule::followHostChanges()
{
    const bool on = ParameterWrites::isOn (editor.processor.apvts, traits.parameterId);
    // Compared first, so an unchanged parameter leaves the button untouched.
    if (button.getToggleState() != on)
        button.setToggleState (on, juce::dontSendNotification);
}
