#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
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
    {
        // The macros let go before the modules' resets: none lands under a held grab.
        const ZelnProcessor::BulkSet bulkSet (processor);
        despawnAllModules();
        processor.restoreFromState (state);
    }
    syncMagnetSlotsFromRecords();

    const auto order = processor.apvts.state.getProperty ("spawnOrder", juce::String()).toString();
    const auto extra = processor.apvts.state.getProperty ("spawnExtraIdx", juce::String()).toString();
    if (order.isNotEmpty())
        respawnFromOrder (order, extra);

    clearAssignIndicators();
    loadColoursFromDisk();
    resyncKnobsForRestore();

    showLfoStripsFromParameters();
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

namespace
{
// The kinds in the order the restore removes them; kinds with a record that this list does
// not name come after it.
constexpr char restoreDespawnOrder[] {
    ModuleCode::extraOsc, ModuleCode::lfo, ModuleCode::envelope, ModuleCode::chorus, ModuleCode::saturator,
    ModuleCode::delay, ModuleCode::reverb, ModuleCode::mono, ModuleCode::extraFilter, ModuleCode::mainVol,
    ModuleCode::waveFollower, ModuleCode::action, ModuleCode::looper, ModuleCode::freeze, ModuleCode::hardWall,
    ModuleCode::normalize, ModuleCode::voices, ModuleCode::macro, ModuleCode::absolute, ModuleCode::macroMacro,
    ModuleCode::sources[0], ModuleCode::stepSeq, ModuleCode::motionRecorder, ModuleCode::magZoom,
    ModuleCode::settings, ModuleCode::saveLoad, ModuleCode::cpu, ModuleCode::scope, ModuleCode::info,
};
} // namespace

// Every module through its despawn operation, the multi-instance kinds from the last
// registered instance to the first, every device shown, the recorders until none is
// left; the freeze is switched off. A single module's despawn runs even when it is
// absent, which puts its parameters back all the same; the info button only goes when
// it is there.
void ZelnEditor::despawnAllModules()
{
    auto despawnKind = [this] (char code)
    {
        if (auto* list = registerOf (code))
            while (list->count > 0)
                despawnModule (code, list->last());
        else if (ModuleCode::sourceIndex (code) >= 0)
            for (int device = numSources; --device >= 0;)
                despawnModule (code, device);
        else if (code == ModuleCode::motionRecorder)
            while (rack.motionRecorders > 0)
                despawnModule (code, rack.motionRecorders - 1);
        else if (code != ModuleCode::info || rack.isSpawned (code))
            despawnModule (code, 0);
    };

    for (auto code : restoreDespawnOrder)
        despawnKind (code);
    for (const auto& record : modules)
        if (std::find (std::begin (restoreDespawnOrder), std::end (restoreDespawnOrder), record->code)
            == std::end (restoreDespawnOrder))
            despawnKind (record->code);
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
