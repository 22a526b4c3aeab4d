#include "editor/PluginEditor.h"
#include "controls/MiniKnob.h"
#include "editor/MagnetFxTypes.h"
#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

// "Load Init": the whole instance back to a fresh one's state. The colour theme, the voice
// limit and the start-up defaults stay; no file is read or written.

void ZelnEditor::loadInit()
{
    {
        // The macros let go before the modules' resets and the defaults are set, and no block takes
        // hold again meanwhile: every parameter then plays, shows, reads and saves its default.
        const ZelnProcessor::BulkSet bulkSet (processor);
        despawnAllModules();
        // The freeze is switched off too, with or without its module: a fresh instance plays live.
        processor.effectsChain.getFreeze().active = false;
        freezeButton.setToggleState (false, juce::dontSendNotification);
        clearMagnetsForInit();

        // The audio thread stops and resets the voices, effects and LFOs itself, in silent blocks.
        processor.requestEngineReset();
        // What no parameter holds goes too; the looper's despawn above has forgotten its loop.
        processor.synth.unisonDetune = 0.0f;
        processor.synth.unisonSpread = 0.0f;
        processor.magnetRecorder.clear();

        setParameterToValue ("vowelSet", 0.0f);
        setParameterToValue ("vowelContrast", 1.0f);
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());
        // The strip-text colour stays, and the next editor takes it from this parameter.
        ParameterWrites::onOff (processor.apvts, "stripTextBlack", MiniKnob::stripTextColour != juce::Colours::white);
    }

    // The knob sync also gives the LFO previews their waveforms.
    syncAllKnobsFromAPVTS();

    // The records follow the parameters only at the next block, so this may still name a
    // magnet that is going away.
    const auto fxCaption = firstMagnetFxCaption (processor.magnets);
    fxTypeButton.setButtonText (fxCaption);
    macroFxTypeButton.setButtonText (fxCaption);
    actionButton.setToggleState (false, juce::dontSendNotification);

    selectMagnet (0);
    updateMagnetKnobVisibility();
    waveformScreen.repaint();
    resized();
    repaint();
}

juce::String ZelnEditor::firstMagnetFxCaption (const std::array<MagnetData, numMagnets>& magnets)
{
    for (const auto& magnet : magnets)
        if (magnet.exists.load())
            return MagnetFxTypes::caption (magnet.fxType.load());
    return MagnetFxTypes::names.front();
}

void ZelnEditor::clearMagnetsForInit()
{
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto base = "mag" + juce::String (m);
        for (auto* flag : { "_exists", "_muted", "_parked" })
            ParameterWrites::onOff (processor.apvts, base + flag, false);
        setParameterToValue (base + "_cluster", -1.0f);
        for (auto* flag : { "_anchored", "_reversed" })
            ParameterWrites::onOff (processor.apvts, base + flag, false);

        auto& record = processor.magnets[(size_t) m];
        record.dirX = 1.0f;
        record.dirY = 1.0f;
        record.velX = 0.0f;
        record.velY = 0.0f;
        record.speedOfs = 0.0f;
        record.speedYOfs = 0.0f;

        emptyMagnetSlot (m);
    }
}

void ZelnEditor::emptyMagnetSlot (int magnet)
{
    auto& button = slotButtons[(size_t) magnet];
    bool changed = false;
    const auto take = [&changed] (auto& field, auto value)
    {
        changed = changed || field != value;
        field = value;
    };
    take (button.occupied, false);
    take (button.muted, false);
    take (button.anchored, false);
    take (button.reversed, false);
    take (button.parked, false);
    take (button.group, -1);
    take (button.slotColour, juce::Colours::white);
    take (button.size, MagnetNumberButton::initialSize);
    take (button.modCount, 0);
    take (button.modSumX, 0.0f);
    take (button.modSumY, 0.0f);
    button.modDirX = {};
    button.modDirY = {};
    button.modColours.fill (juce::Colours::white);
    if (changed)
        button.repaint();
}
