/*
 * Wires the Settings button to ZelnEditor::openSettings, which shows the settings panel from that
 * same button, and has the panel show the voice limit again after a parameter sync.
 */
#include "editor/modules/SettingsModule.h"

#include "editor/ModuleHelpTexts.h"

void SettingsModule::wire()
{
    button.onClick = [this] { editor.openSettings(); };
    button.infoText = ModuleHelp::settingsModule;
    editor.grid.addChildComponent (button);
}

ModuleParts SettingsModule::parts (int)
{
    return ModuleParts::row ({ &button });
}

void SettingsModule::syncFromParameters() { editor.settings.showVoiceLimit(); }

// The panel opens next to the button.
void ZelnEditor::openSettings() { settings.showFrom (modules.get<SettingsModule>().button); }
