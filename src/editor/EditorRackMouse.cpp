#include "editor/PluginEditor.h"

// Presses and drags over the rack: delete mode and module drags. Until they land they do nothing.
void ZelnEditor::mouseDown (const juce::MouseEvent&) {}
void ZelnEditor::mouseDrag (const juce::MouseEvent&) {}
