#include "editor/modules/SettingsModule.h"

#include "editor/ModuleHelpTexts.h"

void SettingsModule::wire()
{
    button.onClick = [this] { editor.settings.showFrom (button); };
    button.infoText = ModuleHelp::settingsModule;
    editor.grid.addChildComponent (button);
}

ModuleParts SettingsModule::parts (int)
{
    return ModuleParts::row ({ &button });
}
