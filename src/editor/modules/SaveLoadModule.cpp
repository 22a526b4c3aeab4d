/*
 * Hooks both panel buttons to the preset browser and puts the panel in the editor's grid.
 */
#include "editor/modules/SaveLoadModule.h"

void SaveLoadModule::wire()
{
    panel.onSaveClicked = [this] { editor.openPresetBrowser(); };
    panel.onLoadClicked = [this] { editor.openPresetBrowser(); };
    editor.grid.addChildComponent (panel);
}

ModuleParts SaveLoadModule::parts (int)
{
    return ModuleParts::row ({ &panel });
}
