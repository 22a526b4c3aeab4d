#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The top bar's SET and SAVE, the Save/Load module and the Settings panel's callbacks.

void ZelnEditor::openSettingsPanel() { settings.showFrom (topSetButton); }

void ZelnEditor::togglePresetBrowser()
{
    if (presetBrowser.isVisible())
        presetBrowser.hide();
    else
        presetBrowser.show (processor, *this);
}

void ZelnEditor::openPresetBrowser() { presetBrowser.show (processor, *this); }

void ZelnEditor::openColourPalettes() { paletteBrowser.show (this); }

// The voices above the new limit stop at the audio thread's next block, never from here.
void ZelnEditor::applySettingsVoices() { processor.synth.requestVoiceLimitApply(); }
