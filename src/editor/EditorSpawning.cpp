#include "editor/HelpTexts.h"
#include "editor/KnobSync.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "engine/ExtraOscNode.h"
#include "processor/PluginProcessor.h"
#include <span>

// Spawning makes a module present: registered, marked, its engine side switched on,
// shown with its knobs read from the parameters, and appended to the spawn order.
// Despawning undoes each step and puts the module's parameters back to fixed values,
// so that a module spawned again starts clean. Every step reads one module table
// (the components, getModuleParts) and one table of marks and resets (below).

namespace MC = ModuleCode;

namespace
{

// A plain value a despawn writes. In the ID, "#" stands for the instance's number:
// the instance plus the offset, for a step sequencer nothing for instance 0.
struct Reset
{
    const char* id;
    float value;
    int offset = 0;
};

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
constexpr Reset chorusResets[] {
    { "chorusAmt", 0.0f }, { "chorusDetune", 0.3f }, { "chorusRate", 0.3f }, { "chorusFilter", 0.0f },
};
constexpr Reset delayResets[] {
    { "delayTime", 8.0f },      { "delayFeedback", 0.3f }, { "delayMix", 0.0f },    { "delayMs", 0.0f },
    { "delayPingPong", 0.0f },  { "delayWidth", 0.0f },    { "delayFilter", 0.0f },
};
constexpr Reset reverbResets[] {
    { "reverbSize", 0.5f }, { "reverbDamping", 0.0f }, { "reverbMix", 0.0f }, { "reverbPreDelay", 0.0f },
};
constexpr Reset extraFilterResets[] {
    { "efCutoff", 1.0f }, { "efReso", 0.0f },   { "efDrive", 0.0f }, { "efMorph", 0.0f },
    { "efSlope", 0.5f },  { "efDryWet", 1.0f }, { "efVowel", 0.0f }, { "efFormantShift", 0.5f },
};
constexpr Reset monoResets[] {
    { "monoEnabled", 0.0f }, { "glideTime", 0.0f }, { "glideMode", 0.0f }, { "monoRetrigger", 1.0f },
};
constexpr Reset actionResets[] {
    { "attraction", 0.03f }, { "actionRepulsion", 0.03f }, { "actionFriction", 0.03f }, { "actionDepth", 1.0f },
    { "actionSmooth", 0.5f }, { "actionEnabled", 0.0f },   { "autoDampEnabled", 1.0f }, { "sameFormEnabled", 0.0f },
};
constexpr Reset hardWallResets[] { { "hardWallEnabled", 0.0f } };
constexpr Reset normalizeResets[] { { "normalizeEnabled", 0.0f } };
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
    { MC::chorus, "chorusEnabled", chorusResets },
    { MC::saturator, "tanhCompEnabled", {} },       // Drive and Mix keep their values
    { MC::delay, "delayEnabled", delayResets },
    { MC::reverb, "reverbEnabled", reverbResets },
    { MC::extraFilter, "efEnabled", extraFilterResets },
    { MC::mainVol, "mainVolEnabled", {} },         // its level goes back to the parameter's default
    { MC::mono, nullptr, monoResets },
    { MC::action, nullptr, actionResets },
    { MC::hardWall, nullptr, hardWallResets },
    { MC::normalize, nullptr, normalizeResets },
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

// What a module switches on besides the sound, which the processor takes from the rack.
void ZelnEditor::setEngineSwitch (char code, int instance, bool on)
{
    juce::ignoreUnused (instance);
    switch (code)
    {
        case MC::cpu:           processor.cpuMeter.profilingEnabled = on; break;
        case MC::scope:
            processor.scopeOn = on;
            if (! on && scopeWindow != nullptr)
                scopeWindow->setVisible (false);
            break;
        default:            break;
    }
}

// Written only when it changes: a rebuild of the rack tells the host nothing it already knows.
void ZelnEditor::writePresence (char code, int instance, bool present)
{
    if (const auto* row = rowOf (code); row != nullptr && row->presence != nullptr)
    {
        const auto id = parameterId (row->presence, code, instance, 0);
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
        case MC::chorus:
            sync ({ { &chorusAmtKnob, "chorusAmt" }, { &chorusDetuneKnob, "chorusDetune" },
                    { &chorusRateKnob, "chorusRate" }, { &chorusFilterKnob, "chorusFilter" } });
            break;
        case MC::delay:
            sync ({ { &delayFeedbackKnob, "delayFeedback" }, { &delayMixKnob, "delayMix" }, { &delayMsKnob, "delayMs" },
                    { &delayPingPongKnob, "delayPingPong" }, { &delayPhaseInvKnob, "delayWidth" },
                    { &delayFilterKnob, "delayFilter" } });
            break;
        case MC::reverb:
            sync ({ { &reverbSizeKnob, "reverbSize" }, { &reverbPreDelayKnob, "reverbPreDelay" },
                    { &reverbFilterKnob, "reverbDamping" }, { &reverbDryWetKnob, "reverbMix" } });
            break;
        case MC::extraFilter:
            sync ({ { &efCutoffKnob, "efCutoff" }, { &efResoKnob, "efReso" }, { &efDriveKnob, "efDrive" },
                    { &efMorphKnob, "efMorph" }, { &efSlopeKnob, "efSlope" }, { &efDryWetKnob, "efDryWet" },
                    { &efVowelKnob, "efVowel" }, { &efFormantKnob, "efFormantShift" } });
            break;
        case MC::action:
            sync ({ { &attractionKnob, "attraction" }, { &repulsionKnob, "actionRepulsion" },
                    { &frictionKnob, "actionFriction" }, { &actionDepthKnob, "actionDepth" },
                    { &actionSmoothKnob, "actionSmooth" } });
            break;
        case MC::mono:
            sync ({ { &glideKnob, "glideTime" } });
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
    else if (code == MC::mainVol)
        if (auto* p = processor.apvts.getParameter ("mainVol"))
            p->setValueNotifyingHost (p->getDefaultValue());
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
        case MC::mono:
            monoButton.setToggleState (false, quietly);
            monoMirror.mono = false;
            break;
        case MC::action:
            sameFormButton.setToggleState (false, quietly);
            processor.actionImpulse = 0.0f;
            break;
        case MC::hardWall:
            hardWallButton.setToggleState (false, quietly);
            break;
        case MC::normalize:
            normButton.setToggleState (false, quietly);
            break;
        case MC::cpu:
            cpuMeterView.closeDetailWindow();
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
    setEngineSwitch (code, instance, true);
    showModule (code, instance, true);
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
        case MC::mono:
            syncMonoToggles();
            break;
        case MC::hardWall:
            hardWallButton.setToggleState (processor.flags.hardWall.load(), quietly);
            break;
        case MC::normalize:
            normButton.setToggleState (processor.flags.normalize.load(), quietly);
            break;
        case MC::looper:
            if (! processor.looperPlaying.load())
                processor.looperRecording = true;
            break;
        case MC::scope:
            if (scopeWindow == nullptr && makeScopeWindow)
            {
                scopeWindow = makeScopeWindow();
                if (scopeWindow != nullptr)
                    scopeWindow->onClose = [safe = juce::Component::SafePointer<ZelnEditor> (this)]
                    {
                        if (auto* editor = safe.getComponent())
                            editor->handleScopeWindowClosed();
                    };
            }
            if (scopeWindow != nullptr)
                scopeWindow->setVisible (true);
            break;
        default:
            break;
    }

    appendEntry (code, instance);
}

void ZelnEditor::despawnModule (char code, int instance)
{
    auto* list = registerOf (code);
    if (list != nullptr ? ! list->contains (instance) : code == MC::mainVol && ! rack.isSpawned (code))
        return;
    if (list == nullptr)
        instance = 0;

    rack.setSpawned (code, false);
    writePresence (code, instance, false);
    if (list != nullptr)
        list->remove (instance);
    setEngineSwitch (code, instance, false);
    showModule (code, instance, false);
    resetModuleParameters (code, instance);
    resetModuleState (code, instance);

    if (const auto* row = rowOf (code); row != nullptr && row->firstSource >= 0)
    {
        processor.router.clearMappingsForSource (row->firstSource + instance);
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
    setEngineSwitch (code, instance, false);
    if (position >= 0)
        removeEntry (position, code);
}

//==============================================================================
void ZelnEditor::spawnMacro()           { spawnModule (MC::macro, 0); }
void ZelnEditor::spawnMagZoom()         { spawnModule (MC::magZoom, 0); }
void ZelnEditor::spawnTanhComp()        { spawnModule (MC::saturator, 0); }
void ZelnEditor::spawnMacroMacro()      { spawnModule (MC::macroMacro, 0); }
void ZelnEditor::spawnNormalize()       { spawnModule (MC::normalize, 0); }
void ZelnEditor::spawnAction()          { spawnModule (MC::action, 0); }
void ZelnEditor::spawnLooper()          { spawnModule (MC::looper, 0); }
void ZelnEditor::spawnChorus()          { spawnModule (MC::chorus, 0); }
void ZelnEditor::spawnDelay()           { spawnModule (MC::delay, 0); }
void ZelnEditor::spawnExtraFilter()     { spawnModule (MC::extraFilter, 0); }
void ZelnEditor::spawnMainVol()         { spawnModule (MC::mainVol, 0); }
void ZelnEditor::spawnAbsolute()        { spawnModule (MC::absolute, 0); }
void ZelnEditor::spawnMono()            { spawnModule (MC::mono, 0); }
void ZelnEditor::spawnScope()           { spawnModule (MC::scope, 0); }
void ZelnEditor::spawnSaveLoad()        { spawnModule (MC::saveLoad, 0); }
void ZelnEditor::spawnReverb()          { spawnModule (MC::reverb, 0); }
void ZelnEditor::spawnSettings()        { spawnModule (MC::settings, 0); }
void ZelnEditor::spawnCpu()             { spawnModule (MC::cpu, 0); }
void ZelnEditor::spawnVoices()          { spawnModule (MC::voices, 0); }
void ZelnEditor::spawnHardWall()        { spawnModule (MC::hardWall, 0); }

void ZelnEditor::spawnExtraOsc (int instance)      { spawnModule (MC::extraOsc, instance); }
void ZelnEditor::spawnWaveFollower (int instance)  { spawnModule (MC::waveFollower, instance); }
void ZelnEditor::spawnLfo (int instance)           { spawnModule (MC::lfo, instance); }
void ZelnEditor::spawnEnv (int instance)           { spawnModule (MC::envelope, instance); }
void ZelnEditor::spawnStepSeq (int instance)       { spawnModule (MC::stepSeq, instance); }

// The first device not shown; its code is the device's own.
void ZelnEditor::spawnSource()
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

void ZelnEditor::spawnMotionRecorder()
{
    const int recorder = rack.motionRecorders;
    if (recorder >= numMotionRecorders || rack.order.isFull())
        return;
    ++rack.motionRecorders;
    showModule (MC::motionRecorder, recorder, true);
    appendEntry (MC::motionRecorder, recorder);
}

// The freeze takes no place in the rack: a stored order only switches it on.
void ZelnEditor::spawnFreeze()
{
    if (rack.isSpawned (MC::freeze))
        return;
    rack.setSpawned (MC::freeze, true);
    processor.effectsChain.freezeOn = true;
    ParameterWrites::onOff (processor.apvts, "freezeEnabled", true);
}

//==============================================================================
void ZelnEditor::despawnMacro()         { despawnModule (MC::macro, 0); }
void ZelnEditor::despawnAbsolute()      { despawnModule (MC::absolute, 0); }
void ZelnEditor::despawnMacroMacro()    { despawnModule (MC::macroMacro, 0); }
void ZelnEditor::despawnChorus()        { despawnModule (MC::chorus, 0); }
void ZelnEditor::despawnTanhComp()      { despawnModule (MC::saturator, 0); }
void ZelnEditor::despawnDelay()         { despawnModule (MC::delay, 0); }
void ZelnEditor::despawnMainVol()       { despawnModule (MC::mainVol, 0); }
void ZelnEditor::despawnReverb()        { despawnModule (MC::reverb, 0); }
void ZelnEditor::despawnHardWall()      { despawnModule (MC::hardWall, 0); }
void ZelnEditor::despawnNormalize()     { despawnModule (MC::normalize, 0); }
void ZelnEditor::despawnAction()        { despawnModule (MC::action, 0); }
void ZelnEditor::despawnLooper()        { despawnModule (MC::looper, 0); }
void ZelnEditor::despawnExtraFilter()   { despawnModule (MC::extraFilter, 0); }
void ZelnEditor::despawnMono()          { despawnModule (MC::mono, 0); }
void ZelnEditor::despawnMagZoom()       { despawnModule (MC::magZoom, 0); }
void ZelnEditor::despawnSettings()      { despawnModule (MC::settings, 0); }
void ZelnEditor::despawnSaveLoad()      { despawnModule (MC::saveLoad, 0); }
void ZelnEditor::despawnCpu()           { despawnModule (MC::cpu, 0); }
void ZelnEditor::despawnVoices()        { despawnModule (MC::voices, 0); }
void ZelnEditor::despawnScope()         { despawnModule (MC::scope, 0); }

void ZelnEditor::despawnInfo()
{
    infoPanel.hide();
    updateInfoCursors (false);
    despawnModule (MC::info, 0);
}

// Undoes a freeze that a stored order switched on.
void ZelnEditor::despawnFreeze()
{
    if (! rack.isSpawned (MC::freeze))
        return;
    rack.setSpawned (MC::freeze, false);
    processor.effectsChain.freezeOn = false;
    ParameterWrites::onOff (processor.apvts, "freezeEnabled", false);
    ParameterWrites::onOff (processor.apvts, "freezeActive", false);
    freezeButton.setToggleState (false, juce::dontSendNotification);
}

void ZelnEditor::despawnStepSeq (int instance)      { despawnModule (MC::stepSeq, instance); }
void ZelnEditor::despawnExtraOsc (int instance)     { despawnModule (MC::extraOsc, instance); }
void ZelnEditor::despawnWaveFollower (int instance) { despawnModule (MC::waveFollower, instance); }
void ZelnEditor::despawnLfo (int instance)          { despawnModule (MC::lfo, instance); }
void ZelnEditor::despawnEnv (int instance)          { despawnModule (MC::envelope, instance); }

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

// Removes the most recently added recorder, whatever the argument, and stops its recording.
void ZelnEditor::despawnMotionRecorder (int)
{
    if (rack.motionRecorders == 0)
        return;
    const int recorder = --rack.motionRecorders;
    showModule (MC::motionRecorder, recorder, false);
    processor.magnetRecorder.abandonTrack (recorder);
    auto& rec = motionRecButtons[(size_t) recorder];
    rec.setToggleState (false, juce::dontSendNotification);
    rec.setButtonText ("Rec");
    removeEntry (rack.order.lastPosition (MC::motionRecorder, recorder), MC::motionRecorder);
}
