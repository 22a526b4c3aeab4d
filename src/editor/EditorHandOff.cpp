#include "editor/PluginEditor.h"
#include "editor/modules/CpuModule.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"
#include "processor/StoredOrder.h"

// A host restore (or a new editor) taken over by the tick: the rack is emptied and
// spawned again from the processor's copy of the spawn order, and the editor's own
// buttons, step values and looper view follow the restored state.

namespace
{
juce::String orEmptyWord (const juce::String& text) { return text.isEmpty() ? juce::String ("EMPTY") : text; }
} // namespace

// A restore taken from the processor: every module's view is removed and the saved order is
// spawned again, then laid out once, which hands the rebuilt order back to the processor.
void ZelnEditor::handOffRestore()
{
    if (! processor.restorePending.exchange (false, std::memory_order_acq_rel))
        return;

    processor.restoringState = false;
    modules.get<CpuModule>().view.closeDetailWindow();

    // The layout and the effect order wait until the whole rack is back.
    bulkUpdate = true;
    removeModulesForRestore();

    auto order = processor.spawnOrderText;
    auto extra = processor.spawnExtraIdxText;
    if (order.isEmpty())
    {
        order = processor.apvts.state.getProperty ("spawnOrder", juce::String()).toString();
        extra = processor.apvts.state.getProperty ("spawnExtraIdx", juce::String()).toString();
    }

    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "TIMER_RESTORE order=" + orEmptyWord (order) + " extraIdx=" + orEmptyWord (extra));

    if (order.isNotEmpty())
        respawnFromOrder (order, extra);
    bulkUpdate = false;
    sendRackToProcessor();

    restoreOwnStates();
    resized();
}

// Only the view: the restored parameters, mappings and switches stay as the processor
// restored them, which the despawn operations (reset values, clear mappings, undo the
// freeze) would not leave alone.
void ZelnEditor::removeModulesForRestore()
{
    if (rack.isSpawned (ModuleCode::info))
    {
        infoPanel.hide();
        updateInfoCursors (false);
    }
    while (rack.order.count > 0)
    {
        const int last = rack.order.count - 1;
        removeModuleView (rack.order.codes[(size_t) last], rack.order.indices[(size_t) last]);
        if (rack.order.count > last)
            rack.order.removeAt (last);     // an entry that names nothing present
    }
    rack.setSpawned (ModuleCode::freeze, false);
}

void ZelnEditor::respawnFromOrder (const juce::String& order, const juce::String& extra)
{
    // The info button and codes that name no module come back as nothing.
    for (const auto& entry : StoredOrder::read (order, extra))
        if (entry.code != ModuleCode::info && ModuleCatalogue::find (entry.code) != nullptr)
            spawnModule (entry.code, entry.index);
}

// The knobs, toggles and looper view follow the tree; the step values, which the
// engines keep, are written through their cells.
void ZelnEditor::restoreOwnStates()
{
    syncAllKnobsFromAPVTS();
    showLfoStripsFromParameters();

    for (int s = 0; s < numStepSeqs; ++s)
        for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
            if (const auto* raw = processor.apvts.getRawParameterValue ("stepVal" + juce::String (s) + "_" + juce::String (k)))
                processor.stepSeqEngines[(size_t) s].setStepValue (k, raw->load());
}
