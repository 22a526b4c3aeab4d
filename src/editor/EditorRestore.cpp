#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The full restore of a preset or of the Settings panel's defaults. Until it lands it changes nothing.
void ZelnEditor::restoreFullState (const juce::ValueTree&) {}
