#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "editor/ModuleHelpTexts.h"
#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"

// Settings, the Save/Load module, the two pop-ups, the processor's CPU meter and
// piano roll, the restore hand-over that the first tick takes, and the toggles,
// looper and step-sequencer buttons read from the parameters.
void ZelnEditor::wireSettingsAndSaveLoad()
{
    settings.voiceLimit = &processor.voiceLimit;
    settings.onVoicesChanged = [this] { applySettingsVoices(); };
    const auto& f = processor.flags;
    settings.options = { &f.zoomOutRepeat,  &f.octaveMode12, &f.octNegFM, &f.phaseDelayFull, &f.outlineMagnets,
                         &f.subFullQuality, &f.reverbBroken, &f.vowelSet, &f.vowelContrast };
    settings.onColourPalette = [this] { openColourPalettes(); };
    settings.onBeforeSave = [this] (juce::ValueTree& state) { prepareDefaultState (state); };
    settings.getStateToSave = [this] { return getDefaultState(); };
    settings.onLoadState = [this] (const juce::ValueTree& state) { loadDefaultState (state); };
    settings.onLoadInit = [this] { loadInitState(); };

    setButton.onClick = [this] { openSettingsFromModule(); };
    setButton.infoText = ModuleHelp::settingsModule;
    addToGrid ({ &setButton }, false);

    saveLoadPanel.onSaveClicked = [this] { openPresetsForSave(); };
    saveLoadPanel.onLoadClicked = [this] { openPresetsForLoad(); };
    addToGrid ({ &saveLoadPanel }, false);

    addChildComponent (presetBrowser);
    addChildComponent (paletteBrowser);

    wireCpuMeter();

    // Both belong to the processor: the editor shows them but never owns them.
    addToGrid ({ &processor.cpuMeter }, false);
    frame.addChildComponent (processor.stepSequencer);

    // The first tick rebuilds the rack from the processor's copy of the spawn order.
    processor.restorePending.store (true, std::memory_order_release);

    autoZoomButton.setToggleState (ParameterWrites::isOn (processor.apvts, "autoZoomEnabled"), juce::dontSendNotification);
    autoDampButton.setToggleState (ParameterWrites::isOn (processor.apvts, "autoDampEnabled"), juce::dontSendNotification);
    sameFormButton.setToggleState (ParameterWrites::isOn (processor.apvts, "sameFormEnabled"), juce::dontSendNotification);
    pauseButton.setToggleState (ParameterWrites::isOn (processor.apvts, "magnetsPaused"), juce::dontSendNotification);

    applyLooperAndStepSeqStates();
}

// The CPU report's LFO, voice and magnet-engine sections read the timing cells of the global
// LFOs and of the display voice. Only stages that exist now are aimed at: the voice built its
// magnet engine with itself, and its filter stage keeps no timings, so those three stay null.
// The profiling switches are the processor's to hand out while it prepares.
void ZelnEditor::wireCpuMeter()
{
    auto* display = dynamic_cast<SynthVoice*> (processor.synth.getVoice (0));
    if (display == nullptr)
        return;

    auto& meter = processor.cpuMeter;
    static_assert (CpuMeter::numLfos == ZelnProcessor::numGlobalLfos);
    for (int n = 0; n < CpuMeter::numLfos; ++n)
    {
        meter.lfoTimes[(size_t) n] = &processor.lfoProfileMicros[(size_t) n];
        for (int part = 0; part < CpuMeter::lfoParts; ++part)
            meter.lfoBreakdown[(size_t) n][(size_t) part] = processor.globalLfos[(size_t) n].profileCell (part);
    }

    // The voice times its oscillator apart from the magnet engine: both oscillator lines show it.
    constexpr std::array<int, CpuMeter::numVoiceStats> voiceSections {
        SynthVoice::profileOscillator, SynthVoice::profileOscillator, SynthVoice::profileMagnetEngine,
        SynthVoice::profileStages,     SynthVoice::profilePreFilter,  SynthVoice::profileFilter,
        SynthVoice::profileAmpEnvelope, SynthVoice::profileMixing
    };
    for (int s = 0; s < CpuMeter::numVoiceStats; ++s)
        meter.voiceStats[(size_t) s] = &display->profileMicros[(size_t) voiceSections[(size_t) s]];

    if (const auto* engine = display->magnetEngine)
    {
        static_assert (CpuMeter::numMagnetStats == MagnetEngine::numSections);
        meter.magnetEngine = engine;
        for (int s = 0; s < CpuMeter::numMagnetStats; ++s)
            meter.magnetStats[(size_t) s] = &engine->sectionMicros[(size_t) s];
        for (size_t g = 0; g < meter.magnetGates.size(); ++g)
            meter.magnetGates[g] = &engine->gateFlags[g];
    }
}
