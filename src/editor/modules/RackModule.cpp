/*
 * Gives rack modules empty defaults for optional hooks, and the shared loops that sync knobs,
 * attach theme saves and write resets.
 */
#include "editor/modules/RackModule.h"

#include "editor/KnobSync.h"
#include "processor/PluginProcessor.h"

juce::String RackModule::presenceId (int) const { return {}; }
void RackModule::spawned (int) {}
void RackModule::despawned (int) {}
void RackModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>&) {}

void RackModule::installThemeSaves (const std::function<void()>& save)
{
    for (const auto& k : moduleKnobs)
        if (k.themeKey.isNotEmpty())
            k.knob->onColourChanged = save;
}

void RackModule::syncKnobs()
{
    for (const auto& k : moduleKnobs)
        if (k.parameterId.isNotEmpty())
            syncKnobFromAPVTS (*k.knob, editor.processor.apvts, k.parameterId);
}

void RackModule::writeResets (std::span<const ParameterReset> resets, int instance)
{
    // With offset 1, instance 0 turns an ID ending in "#" into one ending in "1". An ID without
    // "#" stays unchanged, whatever the instance.
    for (const auto& reset : resets)
        editor.setParameterToValue (juce::String (reset.id).replace ("#", juce::String (instance + reset.offset)),
                                    reset.value);
}
