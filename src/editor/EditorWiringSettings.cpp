#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "editor/ModuleHelpTexts.h"
#include "processor/PluginProcessor.h"

// Settings, the two pop-ups, the processor's CPU meter and piano roll, the restore hand-over
// that the first tick takes, and the toggles, looper and step-sequencer buttons read from
// the parameters.
void ZelnEditor::wireSettingsAndSaveLoad()
{
    settings.voiceLimit = &processor.voiceLimit;
    settings.onVoicesChanged = [this] { applySettingsVoices(); };
    const auto& f = processor.flags;
    settings.engineFlags = { &f.zoomOutRepeat,  &f.octaveMode12, &f.octNegFM, &f.phaseDelayFull, &f.outlineMagnets,
                             &f.subFullQuality, &f.reverbBroken, &f.vowelSet, &f.vowelContrast };
    settings.onColourPalette = [this] { openColourPalettes(); };
    settings.onBeforeSave = [this] (juce::ValueTree& state) { processor.stripInactiveMagnetState (state); };
    settings.getStateToSave = [this] { return processor.getFullState(); };
    settings.onLoadState = [this] (const juce::ValueTree& state) { restoreFullState (state); };
    settings.onLoadInit = [this] { loadInit(); };

    addChildComponent (presetBrowser);
    addChildComponent (paletteBrowser);

    processor.aimCpuMeter();

    // The piano roll belongs to the processor: the editor shows it but never owns it.
    frame.addChildComponent (processor.stepSequencer);

    // The first tick rebuilds the rack from the processor's copy of the spawn order.
    processor.restorePending.store (true, std::memory_order_release);

    autoZoomButton.setToggleState (ParameterWrites::isOn (processor.apvts, "autoZoomEnabled"), juce::dontSendNotification);
    pauseButton.setToggleState (ParameterWrites::isOn (processor.apvts, "magnetsPaused"), juce::dontSendNotification);
}
