#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The top bar's SET and SAVE, the Save/Load module and the Settings panel's callbacks.
// Until the Settings panel lands, "Load Init" changes nothing.

void ZelnEditor::openSettingsPanel() { settings.showFrom (topSetButton); }

void ZelnEditor::togglePresetBrowser()
{
    if (presetBrowser.isVisible())
        presetBrowser.hide();
    else
        presetBrowser.show (processor, *this);
}

void ZelnEditor::openSettingsFromModule() { settings.showFrom (setButton); }
void ZelnEditor::openPresetsForSave() { presetBrowser.show (processor, *this); }
void ZelnEditor::openPresetsForLoad() { presetBrowser.show (processor, *this); }

void ZelnEditor::openColourPalettes()
{
    paletteBrowser.scanPalettes();
    paletteBrowser.setBounds (getLocalBounds().withSizeKeepingCentre (ColourPaletteBrowser::popupWidth,
                                                                      ColourPaletteBrowser::popupHeight));
    paletteBrowser.setVisible (true);
    paletteBrowser.toFront (true);
    paletteBrowser.grabKeyboardFocus();
}

// The voices above the new limit stop at the audio thread's next block, never from here.
void ZelnEditor::applySettingsVoices() { processor.synth.requestVoiceLimitApply(); }

void ZelnEditor::prepareDefaultState (juce::ValueTree& state) { processor.stripInactiveMagnetState (state); }
juce::ValueTree ZelnEditor::getDefaultState() { return processor.getFullState(); }
void ZelnEditor::loadDefaultState (const juce::ValueTree& state) { restoreFullState (state); }
void ZelnEditor::loadInitState() {}
