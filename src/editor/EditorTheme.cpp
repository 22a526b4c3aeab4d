#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The colour theme file "colours.start". Until it lands nothing is read or written.

void ZelnEditor::loadColoursFromDisk() {}
void ZelnEditor::saveColoursToDisk() {}
void ZelnEditor::saveColoursOnChange() { saveColoursToDisk(); }
