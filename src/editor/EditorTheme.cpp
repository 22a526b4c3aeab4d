#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The colour theme file "colours.start". Until it lands nothing is read or written; the
// editor only counts the reads and writes it asks for.

void ZelnEditor::loadColoursFromDisk() { ++themeLoads; }
void ZelnEditor::saveColoursToDisk() { ++themeSaves; }
void ZelnEditor::saveColoursOnChange() { saveColoursToDisk(); }
