#include "editor/PluginEditor.h"

// One tick of the 30 Hz timer while the editor is showing.
void ZelnEditor::runTick()
{
    handOffRestore();
}
