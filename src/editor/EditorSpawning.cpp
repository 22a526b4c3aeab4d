#include "editor/HelpTexts.h"
#include "editor/KnobSync.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "engine/ExtraOscNode.h"
#include "processor/PluginProcessor.h"
#include <span>

// Spawning makes a module present: registered, marked, its engine side switched on,
// shown with its knobs read from the parameters, and appended to the spawn order.
// Despawning undoes each step and puts the module's parameters back to fixed values,
// so that a module spawned again starts clean. The steps are generic; what is a kind's
// own comes from its record (src/editor/modules) or, for the kinds without one, from
// the module table (getModuleParts) and the table of marks and resets below.

namespace MC = ModuleCode;

namespace
{

// A plain value a despawn writes; for a step sequencer "#" stands for nothing for instance 0.
using Reset = ParameterReset;

// What a kind's spawn and despawn write besides showing its components: the switch
// that marks it present, the values its despawn restores, and the first of the
// modulation sources its instances provide (-1: none).
struct KindRow
{
    char code;
    const char* presence;
    std::span<const Reset> resets;
    int firstSource = -1;
};

constexpr Reset stepSeqResets[] {
    { "stepSeq#Speed", 0.5f }, { "stepSeq#Depth", 1.0f },   { "stepSeq#Swing", 0.0f },        { "stepSeq#Smooth", 0.0f },
    { "stepSeq#Retrig", 0.0f }, { "stepSeq#PerNote", 0.0f }, { "stepSeq#NoteSyncBeat", 0.0f }, { "stepSeq#StepCount", 16.0f },
};
constexpr Reset envResets[] {
    { "attack#", 0.01f, 3 },     { "decay#", 0.3f, 3 },      { "sustain#", 1.0f, 3 },      { "release#", 0.3f, 3 },
    { "envDepth#", 1.0f, 3 },    { "attackCurve#", 1.0f, 3 }, { "decayCurve#", 1.0f, 3 }, { "releaseCurve#", 1.0f, 3 },
};
constexpr Reset lfoResets[] {
    { "lfo#Speed", 0.3f, 3 },  { "lfo#Depth", 0.0f, 3 },    { "lfo#Phase", 0.0f, 3 },   { "lfo#Exp", 0.0f, 3 },
    { "lfo#Retrig", 0.0f, 3 }, { "lfo#PerVoice", 0.0f, 3 }, { "lfoBeatMult#", 0.0f, 2 },
};
constexpr Reset waveFollowerResets[] { { "wf#Depth", 0.0f, 1 }, { "wf#Smooth", 0.5f, 1 } };
constexpr Reset extraOscResets[] {
    { "eoShape#", 0.0f },         { "eoOctave#", 0.0f },        { "extraOsc#Blend", 0.0f, 1 },
    { "extraOsc#Detune", 0.0f, 1 }, { "extraOsc#Pan", 0.0f, 1 }, { "extraOsc#MainVoice", 0.0f, 1 },
    { "extraOsc#MainVol", 0.0f, 1 },
};
constexpr Reset actionResets[] {
    { "attraction", 0.03f }, { "actionRepulsion", 0.03f }, { "actionFriction", 0.03f }, { "actionDepth", 1.0f },
    { "actionSmooth", 0.5f }, { "actionEnabled", 0.0f },   { "autoDampEnabled", 1.0f }, { "sameFormEnabled", 0.0f },
};
constexpr Reset looperResets[] { { "looperLoopStart", 0.0f }, { "looperLoopEnd", 0.0f } };

constexpr KindRow kindRows[] {
    { MC::macro, "macroSpawned", {} },
    { MC::magZoom, "magZoomSpawned", {} },
    { MC::sources[0], "sourceSpawned", {} },
    { MC::sources[1], "source2Spawned", {} },
    { MC::sources[2], "source3Spawned", {} },
    { MC::sources[3], "source4Spawned", {} },
    { MC::stepSeq, "stepSeq#Spawned", stepSeqResets, ZelnEditor::firstStepSeqSource },
    { MC::envelope, nullptr, envResets, ZelnEditor::firstSpawnableEnvSource },
    { MC::lfo, nullptr, lfoResets, ZelnEditor::lfoSourceOffset + 3 },        // LFO 3 is the first
    { MC::waveFollower, nullptr, waveFollowerResets, ZelnEditor::firstWaveFollowerSource },
    { MC::extraOsc, nullptr, extraOscResets },
    { MC::action, nullptr, actionResets },
    { MC::looper, nullptr, looperResets },
};

const KindRow* rowOf (char code) noexcept
{
    for (const auto& row : kindRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

juce::String parameterId (const char* pattern, char code, int instance, int offset)
{
    const auto number = code == MC::stepSeq && instance == 0 ? juce::String() : juce::String (instance + offset);
    return juce::String (pattern).replace ("#", number);
}

constexpr int numSteps = StepSeqEngine::maxSteps;
constexpr float looperViewCentre = 0.5f;        // the middle of the recording
constexpr float stepRestValue = StepSeqEngine::defaultStepValue;

namespace SpawnHelp
{
constexpr const char* envAttack = "Attack time. How fast the envelope rises after a note is pressed.";
constexpr const char* envDecay = "Decay time. How fast the envelope falls from peak to sustain level.";
constexpr const char* envSustain = "Sustain level. The level held while the note is held down.";
constexpr const char* envRelease = "Release time. How fast the envelope fades after the note is released.";
constexpr const char* envDepth = "Modulation depth. How much this envelope affects the assigned parameter.";
constexpr const char* lfoSpeed = "LFO speed. How fast the LFO oscillates.";
constexpr const char* lfoDepth =
    "Modulation depth. How much this LFO affects the assigned parameter. Negative inverts the modulation.";
constexpr const char* lfoPhase = "Phase offset. Shifts the LFO's starting position within its cycle.";
constexpr const char* lfoExp = "Exponential curve. Warps the LFO shape. For Square wave, adjusts duty cycle.";
} // namespace SpawnHelp
} // namespace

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
    juce::String id;
    if (const auto* record = modules.find (code))
        id = record->presenceId (instance);
    else if (const auto* row = rowOf (code); row != nullptr && row->presence != nullptr)
        id = parameterId (row->presence, code, instance, 0);

    if (id.isNotEmpty())
    {
        if (ParameterWrites::isOn (processor.apvts, id) != present)
            ParameterWrites::onOff (processor.apvts, id, present);
    }
}

void ZelnEditor::syncModuleKnobs (char code, int instance)
{
    auto& tree = processor.apvts;
    auto sync = [&tree] (std::initializer_list<std::pair<KnobController*, juce::String>> knobs)
    {
        for (const auto& [knob, id] : knobs)
            syncKnobFromAPVTS (*knob, tree, id);
    };

    switch (code)
    {
        case MC::action:
            sync ({ { &attractionKnob, "attraction" }, { &repulsionKnob, "actionRepulsion" },
                    { &frictionKnob, "actionFriction" }, { &actionDepthKnob, "actionDepth" },
                    { &actionSmoothKnob, "actionSmooth" } });
            break;
        case MC::envelope:
            if (auto& strip = envStrips3to8[(size_t) instance])
            {
                const auto n = juce::String (instance + 3);
                sync ({ { &strip->attackKnob, "attack" + n }, { &strip->decayKnob, "decay" + n },
                        { &strip->sustainKnob, "sustain" + n }, { &strip->releaseKnob, "release" + n },
                        { &strip->depthKnob, "envDepth" + n } });
            }
            break;
        case MC::lfo:
        {
            auto& strip = lfoStrips[(size_t) (firstSpawnableLfo + instance)];
            const auto prefix = "lfo" + juce::String (instance + 3);
            sync ({ { &strip.speedKnob, prefix + "Speed" }, { &strip.depthKnob, prefix + "Depth" },
                    { &strip.phaseKnob, prefix + "Phase" }, { &strip.expKnob, prefix + "Exp" } });
            break;
        }
        case MC::stepSeq:
        {
            const auto k = (size_t) instance;
            const auto prefix = parameterId ("stepSeq#", code, instance, 0);
            sync ({ { &stepSeqSpeedKnobs[k], prefix + "Speed" }, { &stepSeqDepthKnobs[k], prefix + "Depth" },
                    { &stepSeqSwingKnobs[k], prefix + "Swing" }, { &stepSeqSmoothKnobs[k], prefix + "Smooth" } });
            syncStepSeqButtons (instance);
            break;
        }
        case MC::waveFollower:
        {
            const auto prefix = "wf" + juce::String (instance + 1);
            sync ({ { &waveFollowerDepthKnobs[(size_t) instance], prefix + "Depth" },
                    { &waveFollowerSmoothKnobs[(size_t) instance], prefix + "Smooth" } });
            break;
        }
        case MC::extraOsc:
        {
            auto& osc = extraOscs[(size_t) instance];
            const auto prefix = "extraOsc" + juce::String (instance + 1);
            sync ({ { &osc.oscVolKnob, prefix + "Blend" }, { &osc.detuneKnob, prefix + "Detune" },
                    { &osc.panKnob, prefix + "Pan" }, { &osc.fmKnob, prefix + "MainVoice" } });
            break;
        }
        default:
            break;
    }
}

void ZelnEditor::showModuleHelp (char code, int instance)
{
    auto help = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    if (code == MC::envelope)
    {
        if (auto& strip = envStrips3to8[(size_t) instance])
        {
            strip->attackKnob.infoText = help (SpawnHelp::envAttack);
            strip->decayKnob.infoText = help (SpawnHelp::envDecay);
            strip->sustainKnob.infoText = help (SpawnHelp::envSustain);
            strip->releaseKnob.infoText = help (SpawnHelp::envRelease);
            strip->depthKnob.infoText = help (SpawnHelp::envDepth);
            strip->arrow.infoText = help (HelpTexts::envArrow);
        }
    }
    else if (code == MC::lfo)
    {
        auto& strip = lfoStrips[(size_t) (firstSpawnableLfo + instance)];
        strip.speedKnob.infoText = help (SpawnHelp::lfoSpeed);
        strip.depthKnob.infoText = help (SpawnHelp::lfoDepth);
        strip.phaseKnob.infoText = help (SpawnHelp::lfoPhase);
        strip.expKnob.infoText = help (SpawnHelp::lfoExp);
        strip.display.infoText = help (HelpTexts::lfoAssign);
    }
}

void ZelnEditor::resetModuleParameters (char code, int instance)
{
    if (const auto* row = rowOf (code))
        for (const auto& reset : row->resets)
            setParameterToValue (parameterId (reset.id, code, instance, reset.offset), reset.value);

    if (code == MC::stepSeq)
        for (int step = 0; step < numSteps; ++step)
            setParameterToValue ("stepVal" + juce::String (instance) + "_" + juce::String (step), stepRestValue);
}

// The module's controls and the engine's copies that no parameter holds.
void ZelnEditor::resetModuleState (char code, int instance)
{
    const auto quietly = juce::dontSendNotification;
    switch (code)
    {
        case MC::stepSeq:
        {
            auto& engine = processor.stepSeqEngines[(size_t) instance];
            for (int step = 0; step < numSteps; ++step)
                engine.setStepValue (step, stepRestValue);
            auto& display = stepSeqDisplays[(size_t) instance];
            display.stepCount = numSteps;
            display.repaint();
            break;
        }
        case MC::envelope:
            if (auto& strip = envStrips3to8[(size_t) instance])
                strip->arrow.setArmed (false);
            break;
        case MC::lfo:
        {
            auto& strip = lfoStrips[(size_t) (firstSpawnableLfo + instance)];
            strip.buttons.retrigButton.setToggleState (false, quietly);
            strip.buttons.perVoiceButton.setToggleState (false, quietly);
            strip.buttons.noteSyncButton.setToggleState (false, quietly);
            strip.syncNoteSyncButton (0.0);
            strip.noteSyncTime = 0.0;
            strip.display.setBlinking (false);
            // Else a respawned LFO runs tempo-synced while it shows free running.
            applyLfoNoteSync (firstSpawnableLfo + instance + 1, 0.0, 0.0);
            break;
        }
        case MC::waveFollower:
            if (auto& display = waveFollowerDisplays[(size_t) instance])
            {
                display->active = false;
                display->repaint();
            }
            break;
        case MC::extraOsc:
            for (int v = 0; v < processor.numVoices; ++v)
                if (auto* voice = processor.voices[(size_t) v])
                    if (auto* node = voice->extraOsc[(size_t) instance])
                        node->shape = ExtraOscNode::shapeNone;
            break;
        case MC::action:
            sameFormButton.setToggleState (false, quietly);
            processor.actionImpulse = 0.0f;
            break;
        case MC::looper:
            // Else the next tick after a respawn writes the old region back into the loop points.
            looper.strip.region = {};
            looper.strip.pillMoved = false;
            looper.strip.playheadRegion = -1;
            looper.strip.playheadPosition = looper.strip.playheadLength = 0;
            looper.strip.zoom = MagnetLooper::LoopStrip::minZoom;
            looper.strip.viewCentre = looperViewCentre;
            looper.strip.dirty = true;
            looper.strip.repaint();
            processor.looperStripZoom = MagnetLooper::LoopStrip::minZoom;
            processor.looperStripZoomCenter = looperViewCentre;
            break;
        default:
            break;
    }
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
        if (instance == -1)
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
    {
        record->spawned (instance);
        return appendEntry (code, instance);
    }
    syncModuleKnobs (code, instance);
    showModuleHelp (code, instance);

    const auto quietly = juce::dontSendNotification;
    switch (code)
    {
        case MC::extraOsc:
        {
            // The panel and every voice take the stored shape and octave; nothing is written back.
            auto& osc = extraOscs[(size_t) instance];
            const auto n = juce::String (instance);
            const int shape = juce::roundToInt (ParameterWrites::raw (processor.apvts, "eoShape" + n));
            const int octave = juce::roundToInt (ParameterWrites::raw (processor.apvts, "eoOctave" + n));
            osc.shapeSelector.shape = (WaveformSelector::Shape) shape;
            osc.shapeSelector.repaint();
            osc.octaveButton.setValue (octave, false);
            for (int v = 0; v < processor.numVoices; ++v)
                if (auto* voice = processor.voices[(size_t) v])
                    if (auto* node = voice->extraOsc[(size_t) instance])
                    {
                        node->shape = shape;
                        node->octave = octave;
                    }
            break;
        }
        case MC::action:
            autoDampButton.setToggleState (processor.flags.autoDamp.load(), quietly);
            sameFormButton.setToggleState (processor.flags.sameForm.load(), quietly);
            break;
        case MC::looper:
            if (! processor.looperPlaying.load())
                processor.looperRecording = true;
            break;
        default:
            break;
    }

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
    else
    {
        resetModuleParameters (code, instance);
        resetModuleState (code, instance);
        if (const auto* row = rowOf (code))
            firstSource = row->firstSource;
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
        if (device != instance || ! sourceDevices[(size_t) device].isVisible())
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
    for (int device = 0; device < numSources; ++device)
    {
        if (sourceDevices[(size_t) device].isVisible())
            continue;
        if (rack.order.isFull())
            return;
        const auto code = MC::sources[(size_t) device];
        writePresence (code, device, true);
        showModule (code, device, true);
        syncSourceCaption (device);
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
    processor.effectsChain.freezeOn = on;
    ParameterWrites::onOff (processor.apvts, "freezeEnabled", on);
    if (on)
        return;
    ParameterWrites::onOff (processor.apvts, "freezeActive", false);
    freezeButton.setToggleState (false, juce::dontSendNotification);
}

// The source type and Depth keep their values.
void ZelnEditor::despawnSource (int device)
{
    if (! juce::isPositiveAndBelow (device, numSources) || ! sourceDevices[(size_t) device].isVisible())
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
