#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Spawning and despawning as far as the view goes: a module's components are shown or
// hidden through the module table, the spawn order and the instance lists follow, the
// effect chain gets the new order and the editor is laid out again. The modules'
// switches, parameters and modulation sources are left as they are.

namespace
{
bool isEffect (char code) noexcept
{
    const auto& letters = EffectsChain::effectLetters;
    return std::find (letters.begin(), letters.end(), code) != letters.end();
}
} // namespace

void ZelnEditor::sendEffectOrder()
{
    processor.effectsChain.setOrder (rack.order.codes.data(), rack.order.count);
}

void ZelnEditor::showModule (char code, int instance, bool visible)
{
    for (const auto& part : getModuleParts (code, instance))
        if (part.component != nullptr)
            part.component->setVisible (visible);
}

void ZelnEditor::removeEntry (int position, char code)
{
    rack.order.removeAt (position);
    if (isEffect (code))
        sendEffectOrder();
    resized();
}

void ZelnEditor::spawnSingle (char code)
{
    if (rack.isSpawned (code) || rack.order.isFull())
        return;
    rack.setSpawned (code, true);
    showModule (code, 0, true);
    rack.order.append (code, 0);
    if (isEffect (code))
        sendEffectOrder();
    resized();
}

void ZelnEditor::despawnSingle (char code)
{
    if (! rack.isSpawned (code))
        return;
    rack.setSpawned (code, false);
    showModule (code, 0, false);
    removeEntry (rack.order.lastPosition (code), code);
}

void ZelnEditor::spawnInstance (InstanceList& list, char code, int instance)
{
    if (instance < 0)
        instance = list.firstFree();
    if (rack.order.isFull() || ! list.add (instance))
        return;
    showModule (code, instance, true);
    rack.order.append (code, instance);
    resized();
}

void ZelnEditor::despawnInstance (InstanceList& list, char code, int instance)
{
    if (! list.remove (instance))
        return;
    showModule (code, instance, false);
    removeEntry (rack.order.lastPosition (code, instance), code);
}

//==============================================================================
void ZelnEditor::spawnMacro()           { spawnSingle (ModuleCode::macro); }
void ZelnEditor::spawnMagZoom()         { spawnSingle (ModuleCode::magZoom); }
void ZelnEditor::spawnTanhComp()        { spawnSingle (ModuleCode::saturator); }
void ZelnEditor::spawnMacroMacro()      { spawnSingle (ModuleCode::macroMacro); }
void ZelnEditor::spawnNormalize()       { spawnSingle (ModuleCode::normalize); }
void ZelnEditor::spawnAction()          { spawnSingle (ModuleCode::action); }
void ZelnEditor::spawnLooper()          { spawnSingle (ModuleCode::looper); }
void ZelnEditor::spawnChorus()          { spawnSingle (ModuleCode::chorus); }
void ZelnEditor::spawnDelay()           { spawnSingle (ModuleCode::delay); }
void ZelnEditor::spawnExtraFilter()     { spawnSingle (ModuleCode::extraFilter); }
void ZelnEditor::spawnMainVol()         { spawnSingle (ModuleCode::mainVol); }
void ZelnEditor::spawnAbsolute()        { spawnSingle (ModuleCode::absolute); }
void ZelnEditor::spawnMono()            { spawnSingle (ModuleCode::mono); }
void ZelnEditor::spawnScope()           { spawnSingle (ModuleCode::scope); }
void ZelnEditor::spawnSaveLoad()        { spawnSingle (ModuleCode::saveLoad); }
void ZelnEditor::spawnReverb()          { spawnSingle (ModuleCode::reverb); }
void ZelnEditor::spawnSettings()        { spawnSingle (ModuleCode::settings); }
void ZelnEditor::spawnCpu()             { spawnSingle (ModuleCode::cpu); }
void ZelnEditor::spawnVoices()          { spawnSingle (ModuleCode::voices); }
void ZelnEditor::spawnHardWall()        { spawnSingle (ModuleCode::hardWall); }

void ZelnEditor::spawnExtraOsc (int instance)      { spawnInstance (rack.extraOscs, ModuleCode::extraOsc, instance); }
void ZelnEditor::spawnWaveFollower (int instance)  { spawnInstance (rack.waveFollowers, ModuleCode::waveFollower, instance); }
void ZelnEditor::spawnLfo (int instance)           { spawnInstance (rack.lfos, ModuleCode::lfo, instance); }
void ZelnEditor::spawnEnv (int instance)           { spawnInstance (rack.envs, ModuleCode::envelope, instance); }
void ZelnEditor::spawnStepSeq (int instance)       { spawnInstance (rack.stepSeqs, ModuleCode::stepSeq, instance); }

void ZelnEditor::spawnSource()
{
    for (int device = 0; device < numSources; ++device)
    {
        if (sourceDevices[(size_t) device].isVisible())
            continue;
        const auto code = ModuleCode::sources[(size_t) device];
        if (rack.order.isFull())
            return;
        showModule (code, device, true);
        rack.order.append (code, device);
        resized();
        return;
    }
}

void ZelnEditor::spawnMotionRecorder()
{
    const int recorder = rack.motionRecorders;
    if (recorder >= numMotionRecorders || rack.order.isFull())
        return;
    showModule (ModuleCode::motionRecorder, recorder, true);
    rack.order.append (ModuleCode::motionRecorder, recorder);
    ++rack.motionRecorders;
    resized();
}

// The freeze takes no place in the rack.
void ZelnEditor::spawnFreeze()
{
    rack.setSpawned (ModuleCode::freeze, true);
}

//==============================================================================
void ZelnEditor::despawnMacro()         { despawnSingle (ModuleCode::macro); }
void ZelnEditor::despawnAbsolute()      { despawnSingle (ModuleCode::absolute); }
void ZelnEditor::despawnMacroMacro()    { despawnSingle (ModuleCode::macroMacro); }
void ZelnEditor::despawnChorus()        { despawnSingle (ModuleCode::chorus); }
void ZelnEditor::despawnTanhComp()      { despawnSingle (ModuleCode::saturator); }
void ZelnEditor::despawnDelay()         { despawnSingle (ModuleCode::delay); }
void ZelnEditor::despawnMainVol()       { despawnSingle (ModuleCode::mainVol); }
void ZelnEditor::despawnReverb()        { despawnSingle (ModuleCode::reverb); }
void ZelnEditor::despawnHardWall()      { despawnSingle (ModuleCode::hardWall); }
void ZelnEditor::despawnNormalize()     { despawnSingle (ModuleCode::normalize); }
void ZelnEditor::despawnAction()        { despawnSingle (ModuleCode::action); }
void ZelnEditor::despawnLooper()        { despawnSingle (ModuleCode::looper); }
void ZelnEditor::despawnExtraFilter()   { despawnSingle (ModuleCode::extraFilter); }
void ZelnEditor::despawnMono()          { despawnSingle (ModuleCode::mono); }
void ZelnEditor::despawnMagZoom()       { despawnSingle (ModuleCode::magZoom); }
void ZelnEditor::despawnSettings()      { despawnSingle (ModuleCode::settings); }
void ZelnEditor::despawnSaveLoad()      { despawnSingle (ModuleCode::saveLoad); }
void ZelnEditor::despawnCpu()           { despawnSingle (ModuleCode::cpu); }
void ZelnEditor::despawnVoices()        { despawnSingle (ModuleCode::voices); }
void ZelnEditor::despawnScope()         { despawnSingle (ModuleCode::scope); }

void ZelnEditor::despawnInfo()
{
    infoPanel.hide();
    updateInfoCursors (false);
    despawnSingle (ModuleCode::info);
}

void ZelnEditor::despawnFreeze()
{
    rack.setSpawned (ModuleCode::freeze, false);
}

void ZelnEditor::despawnStepSeq (int instance)      { despawnInstance (rack.stepSeqs, ModuleCode::stepSeq, instance); }
void ZelnEditor::despawnExtraOsc (int instance)     { despawnInstance (rack.extraOscs, ModuleCode::extraOsc, instance); }
void ZelnEditor::despawnWaveFollower (int instance) { despawnInstance (rack.waveFollowers, ModuleCode::waveFollower, instance); }
void ZelnEditor::despawnLfo (int instance)          { despawnInstance (rack.lfos, ModuleCode::lfo, instance); }
void ZelnEditor::despawnEnv (int instance)          { despawnInstance (rack.envs, ModuleCode::envelope, instance); }

void ZelnEditor::despawnSource (int device)
{
    if (device < 0 || device >= numSources || ! sourceDevices[(size_t) device].isVisible())
        return;
    const auto code = ModuleCode::sources[(size_t) device];
    showModule (code, device, false);
    removeEntry (rack.order.lastPosition (code), code);
}

// Removes the most recently added recorder, whatever the argument.
void ZelnEditor::despawnMotionRecorder (int)
{
    if (rack.motionRecorders == 0)
        return;
    const int recorder = --rack.motionRecorders;
    showModule (ModuleCode::motionRecorder, recorder, false);
    removeEntry (rack.order.lastPosition (ModuleCode::motionRecorder), ModuleCode::motionRecorder);
}
