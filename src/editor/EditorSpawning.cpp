#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "editor/modules/SourceModule.h"
#include "processor/PluginProcessor.h"
#include "processor/StoredOrder.h"

// Spawning makes a module present: registered, marked, its engine side switched on,
// shown with its knobs read from the parameters, and appended to the spawn order.
// Despawning undoes each step and puts the module's parameters back to fixed values,
// so that a module spawned again starts clean. The steps are generic; what is a kind's
// own comes from its record (src/editor/modules); the Info button, which has none, is
// only shown and hidden.

namespace MC = ModuleCode;

//==============================================================================
void ZelnEditor::setParameterToValue (const juce::String& parameterId, float plainValue)
{
    ParameterWrites::plain (processor.apvts, parameterId, plainValue);
}

int ZelnEditor::findFreeLfoSlot() const noexcept       { return rack.lfos.firstFree(); }
int ZelnEditor::findFreeEnvSlot() const noexcept       { return rack.envs.firstFree(); }
int ZelnEditor::findFreeStepSeqSlot() const noexcept   { return rack.stepSeqs.firstFree(); }
int ZelnEditor::findFreeExtraOscSlot() const noexcept  { return rack.extraOscs.firstFree(); }
int ZelnEditor::findFreeWfSlot() const noexcept        { return rack.waveFollowers.firstFree(); }

void ZelnEditor::sendRackToProcessor()
{
    // A rebuild of the whole rack sends it once, at its end.
    if (bulkUpdate)
        return;
    processor.setRackSound (RackSound::fromOrder (rack.order.codes.data(), rack.order.indices.data(), rack.order.count));
}

//==============================================================================
void ZelnEditor::showModule (char code, int instance, bool visible)
{
    for (const auto& part : getModuleParts (code, instance))
        if (part.component != nullptr)
            part.component->setVisible (visible);
}

InstanceList* ZelnEditor::registerOf (char code) noexcept
{
    switch (code)
    {
        case MC::lfo:           return &rack.lfos;
        case MC::envelope:      return &rack.envs;
        case MC::stepSeq:       return &rack.stepSeqs;
        case MC::extraOsc:      return &rack.extraOscs;
        case MC::waveFollower:  return &rack.waveFollowers;
        default:            return nullptr;
    }
}

void ZelnEditor::appendEntry (char code, int instance)
{
    rack.order.append (code, instance);
    sendRackToProcessor();
    resized();
}

void ZelnEditor::removeEntry (int position, char code)
{
    juce::ignoreUnused (code);
    rack.order.removeAt (position);
    sendRackToProcessor();
    resized();
}

// Written only when it changes: a rebuild of the rack tells the host nothing it already knows.
void ZelnEditor::writePresence (char code, int instance, bool present)
{
    const auto* record = modules.find (code);
    const auto id = record != nullptr ? record->presenceId (instance) : juce::String();
    if (id.isNotEmpty() && ParameterWrites::isOn (processor.apvts, id) != present)
        ParameterWrites::onOff (processor.apvts, id, present);
}

//==============================================================================
void ZelnEditor::spawnModule (char code, int instance)
{
    if (MC::sourceIndex (code) >= 0)
        return spawnNextSource();
    if (code == MC::motionRecorder)
        return spawnNextMotionRecorder();
    if (code == MC::freeze)
        return switchFreeze (true);
    if (rack.order.isFull())
        return;

    if (auto* list = registerOf (code))
    {
        // An index already registered spawns nothing: one strip never gets two entries.
        // Only -1 asks for the lowest free one; any other index out of range spawns nothing.
        if (instance == StoredOrder::lowestFree)
            instance = list->firstFree();
        if (! list->add (instance))
            return;
    }
    else
    {
        if (rack.isSpawned (code))
            return;
        rack.setSpawned (code, true);
        instance = 0;
    }

    writePresence (code, instance, true);
    auto* record = modules.find (code);
    if (record != nullptr)
        record->switchEngine (instance, true);
    showModule (code, instance, true);
    if (record != nullptr)
        record->spawned (instance);
    appendEntry (code, instance);
}

void ZelnEditor::despawnModule (char code, int instance)
{
    if (MC::sourceIndex (code) >= 0)
        return despawnSource (instance);
    if (code == MC::motionRecorder)
        return despawnNewestMotionRecorder();
    if (code == MC::freeze)
        return switchFreeze (false);
    if (code == MC::info)
    {
        // The info button leaves the rack with its help closed and the normal cursors back.
        infoPanel.hide();
        updateInfoCursors (false);
    }

    auto* record = modules.find (code);
    auto* list = registerOf (code);
    if (list != nullptr ? ! list->contains (instance)
                        : record != nullptr && ! record->despawnsWhenAbsent() && ! rack.isSpawned (code))
        return;
    if (list == nullptr)
        instance = 0;

    rack.setSpawned (code, false);
    writePresence (code, instance, false);
    if (list != nullptr)
        list->remove (instance);
    if (record != nullptr)
        record->switchEngine (instance, false);
    showModule (code, instance, false);
    int firstSource = -1;
    if (record != nullptr)
    {
        record->despawned (instance);
        firstSource = record->firstSource();
    }

    if (firstSource >= 0)
    {
        processor.router.clearMappingsForSource (firstSource + instance);
        refreshAllModArcs();
    }

    const int position = list != nullptr ? rack.order.lastPosition (code, instance) : rack.order.lastPosition (code);
    if (position >= 0)
        removeEntry (position, code);
    else
        resized();
}

void ZelnEditor::removeModuleView (char code, int instance)
{
    int position = -1;
    if (code == MC::freeze)
        return;
    if (auto* list = registerOf (code))
    {
        if (! list->remove (instance))
            return;
        position = rack.order.lastPosition (code, instance);
    }
    else if (const int device = MC::sourceIndex (code); device >= 0)
    {
        if (device != instance || ! modules.get<SourceModule>().isShown (device))
            return;
        position = rack.order.lastPosition (code, instance);
    }
    else if (code == MC::motionRecorder)
    {
        if (rack.motionRecorders == 0)
            return;
        instance = --rack.motionRecorders;
        position = rack.order.lastPosition (code, instance);
    }
    else
    {
        if (! rack.isSpawned (code))
            return;
        rack.setSpawned (code, false);
        instance = 0;
        position = rack.order.lastPosition (code);
    }

    showModule (code, instance, false);
    if (auto* record = modules.find (code))
        record->switchEngine (instance, false);
    if (position >= 0)
        removeEntry (position, code);
}

//==============================================================================
// The first device not shown; its code is the device's own.
void ZelnEditor::spawnNextSource()
{
    auto& sources = modules.get<SourceModule>();
    for (int device = 0; device < numSources; ++device)
    {
        if (sources.isShown (device))
            continue;
        if (rack.order.isFull())
            return;
        const auto code = MC::sources[(size_t) device];
        writePresence (code, device, true);
        showModule (code, device, true);
        sources.spawned (device);
        appendEntry (code, device);
        return;
    }
}

void ZelnEditor::spawnNextMotionRecorder()
{
    const int recorder = rack.motionRecorders;
    if (recorder >= numMotionRecorders || rack.order.isFull())
        return;
    ++rack.motionRecorders;
    showModule (MC::motionRecorder, recorder, true);
    appendEntry (MC::motionRecorder, recorder);
}

// The freeze takes no place in the rack: a stored order only switches it on, and the
// despawn of everything undoes that.
void ZelnEditor::switchFreeze (bool on)
{
    if (rack.isSpawned (MC::freeze) == on)
        return;
    rack.setSpawned (MC::freeze, on);
    ParameterWrites::onOff (processor.apvts, "freezeEnabled", on);
    if (on)
        return;
    ParameterWrites::onOff (processor.apvts, "freezeActive", false);
    freezeButton.setToggleState (false, juce::dontSendNotification);
}

// The source type and Depth keep their values.
void ZelnEditor::despawnSource (int device)
{
    if (! juce::isPositiveAndBelow (device, numSources) || ! modules.get<SourceModule>().isShown (device))
        return;
    const auto code = MC::sources[(size_t) device];
    writePresence (code, device, false);
    showModule (code, device, false);
    removeEntry (rack.order.lastPosition (code, device), code);
}

// Removes the most recently added recorder and stops its recording.
void ZelnEditor::despawnNewestMotionRecorder()
{
    if (rack.motionRecorders == 0)
        return;
    const int recorder = --rack.motionRecorders;
    showModule (MC::motionRecorder, recorder, false);
    if (auto* record = modules.find (MC::motionRecorder))
        record->despawned (recorder);
    removeEntry (rack.order.lastPosition (MC::motionRecorder, recorder), MC::motionRecorder);
}
