#include "editor/PluginEditor.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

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
    processor.cpuMeter.closeDetailWindow();

    bulkUpdate = true;
    removeModulesForRestore();
    bulkUpdate = false;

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

    // The rebuilt rack's effects, also when it holds none.
    sendEffectOrder();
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
    const auto codes = juce::StringArray::fromTokens (order, ",", "");
    const auto indices = juce::StringArray::fromTokens (extra, ",", "");
    for (int i = 0; i < codes.size(); ++i)
    {
        const auto first = codes[i].isEmpty() ? juce::juce_wchar (0) : codes[i][0];
        const auto code = first > 0 && first < 128 ? (char) first : char (0);
        const int instance = i < indices.size() ? indices[i].getIntValue() : -1;
        switch (code)
        {
            case ModuleCode::magZoom:        spawnMagZoom(); break;
            case ModuleCode::saturator:      spawnTanhComp(); break;
            case ModuleCode::macroMacro:     spawnMacroMacro(); break;
            case ModuleCode::normalize:      spawnNormalize(); break;
            case ModuleCode::sources[0]:
            case ModuleCode::sources[1]:
            case ModuleCode::sources[2]:
            case ModuleCode::sources[3]:     spawnSource(); break;
            case ModuleCode::action:         spawnAction(); break;
            case ModuleCode::looper:         spawnLooper(); break;
            case ModuleCode::chorus:         spawnChorus(); break;
            case ModuleCode::delay:          spawnDelay(); break;
            case ModuleCode::extraOsc:       spawnExtraOsc (instance); break;
            case ModuleCode::extraFilter:    spawnExtraFilter(); break;
            case ModuleCode::mainVol:        spawnMainVol(); break;
            case ModuleCode::waveFollower:   spawnWaveFollower (instance); break;
            case ModuleCode::absolute:       spawnAbsolute(); break;
            case ModuleCode::macro:          spawnMacro(); break;
            case ModuleCode::lfo:            spawnLfo (instance); break;
            case ModuleCode::mono:           spawnMono(); break;
            case ModuleCode::envelope:       spawnEnv (instance); break;
            case ModuleCode::scope:          spawnScope(); break;
            case ModuleCode::saveLoad:       spawnSaveLoad(); break;
            case ModuleCode::stepSeq:        spawnStepSeq (instance); break;
            case ModuleCode::reverb:         spawnReverb(); break;
            case ModuleCode::settings:       spawnSettings(); break;
            case ModuleCode::cpu:            spawnCpu(); break;
            case ModuleCode::voices:         spawnVoices(); break;
            case ModuleCode::hardWall:       spawnHardWall(); break;
            case ModuleCode::motionRecorder: spawnMotionRecorder(); break;
            case ModuleCode::freeze:         spawnFreeze(); break;
            default:                         break;    // the info button and unknown codes come back as nothing
        }
    }
}
