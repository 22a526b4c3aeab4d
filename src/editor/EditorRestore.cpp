#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The full restore of a preset or of the start-up defaults: the rack is emptied with the
// despawn operations, the processor takes the state, the rack is spawned again from the
// restored order and every control follows the restored values. Colours stay as the theme
// file has them.

void ZelnEditor::restoreFullState (const juce::ValueTree& state)
{
    // A tree the processor would refuse must not cost the user the rack.
    if (! state.isValid() || ! state.hasType (processor.apvts.state.getType()))
        return;

    bulkUpdate = true;
    despawnAllModules();

    processor.restoreFromState (state);
    syncMagnetSlotsFromRecords();

    const auto order = processor.apvts.state.getProperty ("spawnOrder", juce::String()).toString();
    const auto extra = processor.apvts.state.getProperty ("spawnExtraIdx", juce::String()).toString();
    if (order.isNotEmpty())
        respawnFromOrder (order, extra);

    clearAssignIndicators();
    loadColoursFromDisk();
    resyncKnobsForRestore();

    // The LFO strips' "P" shows only while "R" is on; the note-sync caption follows the LFO's length.
    for (int n = 0; n < numLfoStrips; ++n)
    {
        auto& strip = lfoStrips[(size_t) n];
        const auto retrig = "lfo" + juce::String (n + 1) + "Retrig";
        strip.buttons.retrigButton.setToggleState (ParameterWrites::isOn (processor.apvts, retrig),
                                                   juce::dontSendNotification);
        strip.buttons.perVoiceButton.setVisible (strip.buttons.retrigButton.getToggleState());
        strip.buttons.resized();
        showLfoNoteSync (n + 1);
    }

    syncAllKnobsFromAPVTS();
    selectMagnet (0);
    updateMagnetKnobVisibility();
    waveformScreen.repaint();

    bulkUpdate = false;
    processor.restoringState = false;
    sendRackToProcessor();
    resized();
    repaint();
}

// Every module through its despawn operation, the multi-instance kinds from the last
// registered instance to the first; the freeze is switched off.
void ZelnEditor::despawnAllModules()
{
    while (rack.extraOscs.count > 0)
        despawnExtraOsc (rack.extraOscs.last());
    while (rack.lfos.count > 0)
        despawnLfo (rack.lfos.last());
    while (rack.envs.count > 0)
        despawnEnv (rack.envs.last());
    despawnChorus();
    despawnTanhComp();
    despawnDelay();
    despawnReverb();
    despawnMono();
    despawnExtraFilter();
    despawnMainVol();
    while (rack.waveFollowers.count > 0)
        despawnWaveFollower (rack.waveFollowers.last());
    despawnAction();
    despawnLooper();
    despawnFreeze();
    despawnHardWall();
    despawnNormalize();
    despawnVoices();
    despawnMacro();
    despawnAbsolute();
    despawnMacroMacro();
    for (int device = numSources; --device >= 0;)
        despawnSource (device);
    while (rack.stepSeqs.count > 0)
        despawnStepSeq (rack.stepSeqs.last());
    while (rack.motionRecorders > 0)
        despawnMotionRecorder (rack.motionRecorders - 1);
    despawnMagZoom();
    despawnSettings();
    despawnSaveLoad();
    despawnCpu();
    despawnScope();
    if (rack.isSpawned (ModuleCode::info))
        despawnInfo();
}

// The slot buttons take the restored records' flags, group and polarity.
void ZelnEditor::syncMagnetSlotsFromRecords()
{
    for (int m = 0; m < numMagnets; ++m)
    {
        auto& record = processor.magnets[(size_t) m];
        auto& button = slotButtons[(size_t) m];
        const auto suffix = juce::String (m);

        if (auto* polarity = processor.apvts.getParameter ("magPolarity" + suffix))
        {
            const float plain = polarity->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, polarity->getValue()));
            record.polarity = (plain + 1.0f) / 2.0f;
        }

        const auto take = [&button] (auto& field, auto value)
        {
            if (field != value)
            {
                field = value;
                button.repaint();
            }
        };
        take (button.occupied, record.exists.load());
        take (button.muted, record.muted.load());
        take (button.anchored, record.anchored.load());
        take (button.reversed, record.reversed.load());
        take (button.parked, record.parked.load());

        const int group = (int) record.group.load();
        if (group != button.group)
        {
            if (DebugLog::wants ("statedbg"))
                DebugLog::log ("statedbg", "CLUSTER_SYNC mag=" + suffix + " shared=" + juce::String (group) + " btn="
                                               + juce::String (button.group) + " apvts="
                                               + juce::String ((int) ParameterWrites::raw (processor.apvts,
                                                                                           "mag" + suffix + "_cluster")));
            button.group = group;
            button.repaint();
        }
        button.setPolarityBlend (record.polarity.load());
        button.showUnmodulated();
    }
}
