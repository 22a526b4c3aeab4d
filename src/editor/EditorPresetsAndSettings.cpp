#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The top bar's SET and SAVE, the Save/Load module and the Settings panel's callbacks.
// Until presets and Settings land they change nothing.

void ZelnEditor::openSettingsPanel() {}
void ZelnEditor::togglePresetBrowser() {}
void ZelnEditor::openSettingsFromModule() {}
void ZelnEditor::openPresetsForSave() {}
void ZelnEditor::openPresetsForLoad() {}
void ZelnEditor::openColourPalettes() {}
void ZelnEditor::applySettingsVoices() {}
void ZelnEditor::prepareDefaultState (juce::ValueTree&) {}
juce::ValueTree ZelnEditor::getDefaultState() { return {}; }
void ZelnEditor::loadDefaultState (const juce::ValueTree&) {}
void ZelnEditor::loadInitState() {}
