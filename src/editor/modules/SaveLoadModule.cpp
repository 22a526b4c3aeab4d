#include "editor/modules/SaveLoadModule.h"

void SaveLoadModule::wire()
{
    panel.onSaveClicked = [this] { editor.openPresetBrowser(); };
    panel.onLoadClicked = [this] { editor.openPresetBrowser(); };
    editor.grid.addChildComponent (panel);
}

ModuleParts SaveLoadModule::parts (int)
{
    ModuleParts m;
    m.add (&panel, 0);
    return m;
}
