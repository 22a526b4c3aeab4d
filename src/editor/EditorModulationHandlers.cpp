/*
 * Connects the controls of the envelope and LFO strips to the plugin's parameters and the
 * modulation router. User actions and modulation drags write parameters, and the show and follow
 * methods read parameters back, setting buttons with dontSendNotification so that a change from
 * the host isn't written out again. LFO numbers count from 1 here, while the lfoBeatMult ids and
 * the processor's per-LFO arrays count from 0. The callbacks keep references to strips and knobs,
 * so these must outlive them.
 */
#include "editor/KnobBindings.h"
#include "editor/ModuleCaptions.h"
#include "editor/ParameterWrites.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The callbacks of the envelope and LFO modules.

namespace
{
// Indexed by curve point, so the order must match the graph's dots. The strip's suffix is appended
// to form the parameter id.
constexpr const char* curveBases[] { "attackCurve", "decayCurve", "releaseCurve" };
constexpr const char* adsrBases[] { "attack", "decay", "sustain", "release" };
// A share of the parameter's normalised range: a stage must move by more than 1 percent of it to
// get a mapping.
constexpr float groupAssignThreshold = 0.01f;

bool hasMappingFrom (const ModulationRouter& router, int slot, int source)
{
    // A slot without a table counts as unmapped, and inactive entries are passed over even if they
    // still hold the source.
    if (const auto* table = router.getMappings (slot))
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto m = (*table)[i]; m.active && m.source == source)
                return true;
    return false;
}

juce::String lfoId (int lfo, const char* name)
{
    return "lfo" + juce::String (lfo) + name;
}

// LFO n (1..8): its modulation source and default colour. LFO 1 is source 2, the others n + 3.
struct LfoWiring
{
    int source;
    juce::Colour colour;
};

LfoWiring lfoWiring (int lfo)
{
    // A full turn of hue is 1.0, so LFO 3 is turned by 0.16 and LFO 8 by 0.56; the eight hues stay
    // distinct because none reaches a full turn.
    constexpr float hueStep = 0.08f;
    return { lfo == 1 ? ZelnEditor::lfo1Source : lfo + ZelnEditor::lfoSourceOffset,
             juce::Colour (LfoDisplay::defaultColour).withRotatedHue (hueStep * (float) (lfo - 1)) };
}

// Shows "P" only while "R" is on, and lays the block out again.
void showPerVoiceButton (LfoStrip& strip)
{
    strip.buttons.perVoiceButton.setVisible (strip.buttons.retrigButton.getToggleState());
    strip.buttons.resized();
}
} // namespace

void ZelnEditor::wireEnvCurveKnobs (EnvStrip& strip, const std::array<int, 3>& curveSlots,
                                    const std::array<const char*, 3>& curveIds)
{
    for (int k = 0; k < EnvGraph::numCurveDots; ++k)
    {
        // curveIds serves only this debug check. setEnvCurveFromMod builds its id from the same
        // base and suffix, so arrays in another order would pair a dot with the wrong slot.
        jassert (juce::String (curveIds[(size_t) k]) == curveBases[k] + strip.suffix);
        auto& dot = strip.graph.curveAssign[(size_t) k];
        dot.router = &processor.router;
        dot.targetSlot = curveSlots[(size_t) k];
        dot.onMappingChanged = [this] (int, int, bool) { leaveAssignMode(); };
        dot.onSetNormalised = [this, &strip, k] (float v) { setEnvCurveFromMod (strip, k, v); };
    }
}
void ZelnEditor::setEnvCurveFromMod (EnvStrip& strip, int curvePoint, float normalised)
{
    if (! juce::isPositiveAndBelow (curvePoint, EnvGraph::numCurveDots))
        return;
    // The graph takes the curve in its own units, minCurve at 0 and maxCurve at 1, so 0.5 lands
    // midway; the parameter takes the normalised value unchanged.
    strip.graph.curveOf (curvePoint) = EnvGraph::minCurve + (EnvGraph::maxCurve - EnvGraph::minCurve) * normalised;
    strip.graph.gesture.write (processor.apvts.getParameter (curveBases[curvePoint] + strip.suffix), normalised);
    strip.graph.repaint();
}
// A second drag with the same source takes the whole group's mappings away again.
void ZelnEditor::assignEnvGroup (EnvStrip& strip, int source, const float* startAdsr, const float* endAdsr)
{
    auto& router = processor.router;
    std::array<int, 4> slots {};
    for (size_t k = 0; k < slots.size(); ++k)
        slots[k] = KnobBindings::targetSlot (processor.paramCache, adsrBases[k] + strip.suffix);

    // One mapped stage is enough to make the drag a removal for all four. This is settled before
    // the loop, because the loop itself changes the mappings.
    const bool assigned = std::any_of (slots.begin(), slots.end(),
                                       [&router, source] (int slot) { return hasMappingFrom (router, slot, source); });
    for (size_t k = 0; k < slots.size(); ++k)
    {
        if (assigned)
        {
            router.removeMapping (source, slots[k]);
            continue;
        }
        const auto range = processor.apvts.getParameterRange (adsrBases[k] + strip.suffix);
        // The amount is the distance moved on the normalised scale: from 0.2 to 0.5 gives 0.3, and
        // so does 0.5 to 0.2, since abs drops the direction.
        const float amount = std::abs (range.convertTo0to1 (endAdsr[k]) - range.convertTo0to1 (startAdsr[k]));
        if (amount > groupAssignThreshold)
            router.addMapping (source, slots[k], amount);
    }

    for (auto* knob : { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob })
    {
        knob->updateDisplay();
        knob->repaint();
    }
    leaveAssignMode();
}
void ZelnEditor::setEnv1Colour (juce::Colour colour) { storeSourceColour (env1Source, colour); }
void ZelnEditor::setEnv2Colour (juce::Colour colour) { storeSourceColour (env2Source, colour); }
void ZelnEditor::toggleEnv12Assign (EnvStrip& strip, int source) { toggleArmedSource (source, &strip.arrow); }

void ZelnEditor::colourEnvStrip (EnvStrip& strip, juce::Colour colour)
{
    for (auto* knob : { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.depthKnob })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
}
void ZelnEditor::setLfoKnobFromMod (KnobController& knob, const char* parameterId, float normalised)
{
    // A knob running from 0 to 10 shows 2.5 for 0.25, while the parameter receives 0.25 itself.
    knob.setValue (knob.getMinimum() + (double) normalised * (knob.getMaximum() - knob.getMinimum()), false);
    ParameterWrites::normalised (processor.apvts, parameterId, normalised);
}

// The LFOs belong to the audio thread: the sync goes through the processor's hand-over,
// which sets the global LFO and that LFO of every voice at the next block.
void ZelnEditor::applyLfoNoteSync (int lfo, double syncTime, double beats)
{
    if (lfo < 1 || lfo > numLfoStrips)
        return;
    const auto i = (size_t) lfo - 1;
    // The length is stored before the request is raised, so that handling the request finds the
    // new value. LFO 1 uses element 0 and the id lfoBeatMult0.
    processor.lfoBeatMult[i] = (float) beats;
    processor.restoreRequests.raise (ZelnProcessor::restoreLfoSync);
    ParameterWrites::plain (processor.apvts, "lfoBeatMult" + juce::String (lfo - 1), (float) beats);

    showLfoSpeedSynced (lfoStrip (lfo), syncTime > 0.0);
}

void ZelnEditor::toggleLfoAssign (int lfo, int source, LfoStrip& strip)
{
    // Read before the toggle, which can change the armed source; the second log line needs the old
    // one to tell leaving from entering.
    const int current = processor.router.assignSource;
    const bool logged = lfo >= 2 && ! infoButton.infoMode && DebugLog::wants ("modassign");
    if (logged)
        DebugLog::log ("modassign", "LFO onAssignToggled srcIdx=" + juce::String (source) + " current=" + juce::String (current));
    toggleArmedSource (source, nullptr, &strip.display);
    if (logged)
        DebugLog::log ("modassign", current == source ? juce::String ("  -> exiting assign mode")
                                                      : "  -> entering assign mode srcIdx=" + juce::String (source));
}

// A synced LFO ignores its Speed knob.
void ZelnEditor::showLfoSpeedSynced (LfoStrip& strip, bool synced)
{
    strip.speedKnob.setEnabled (! synced);
    strip.speedKnob.setAlpha (synced ? LfoStrip::syncedAlpha : 1.0f);
}

// The caption and the Speed knob follow the note length the processor holds, as opened or restored.
void ZelnEditor::showLfoNoteSync (int lfo)
{
    if (lfo < 1 || lfo > numLfoStrips)
        return;
    auto& strip = lfoStrip (lfo);
    const double beats = ParameterWrites::raw (processor.apvts, "lfoBeatMult" + juce::String (lfo - 1));
    strip.syncNoteSyncButton (beats);
    showLfoSpeedSynced (strip, beats > 0.0);
}

// After a restore: "R" from its parameter, "P" only while "R" is on, and the note sync.
void ZelnEditor::showLfoStripsFromParameters()
{
    // The waveform and the P button's own on or off state aren't set here; followLfoSwitches
    // compares and sets them.
    for (int lfo = 1; lfo <= numLfoStrips; ++lfo)
    {
        auto& strip = lfoStrip (lfo);
        strip.buttons.retrigButton.setToggleState (ParameterWrites::isOn (processor.apvts, lfoId (lfo, "Retrig")),
                                                   juce::dontSendNotification);
        showPerVoiceButton (strip);
        showLfoNoteSync (lfo);
    }
}

// What the host changed of an LFO's waveform, Retrig, PerVoice and note sync; the P button shows with Retrig.
void ZelnEditor::followLfoSwitches()
{
    // Each value is compared with what the strip shows, so calls without a change cause no repaint
    // and no layout.
    auto& apvts = processor.apvts;
    for (int lfo = 1; lfo <= numLfoStrips; ++lfo)
    {
        auto& strip = lfoStrip (lfo);
        const int waveform = (int) ParameterWrites::raw (apvts, lfoId (lfo, "Waveform"));
        if (strip.display.waveform != waveform)
        {
            strip.display.waveform = waveform;
            strip.display.repaint();
        }
        auto& retrig = strip.buttons.retrigButton;
        if (const bool on = ParameterWrites::isOn (apvts, lfoId (lfo, "Retrig")); retrig.getToggleState() != on)
        {
            retrig.setToggleState (on, juce::dontSendNotification);
            showPerVoiceButton (strip);
        }
        auto& perVoice = strip.buttons.perVoiceButton;
        if (const bool on = ParameterWrites::isOn (apvts, lfoId (lfo, "PerVoice")); perVoice.getToggleState() != on)
            perVoice.setToggleState (on, juce::dontSendNotification);
        if (ParameterWrites::raw (apvts, "lfoBeatMult" + juce::String (lfo - 1)) != strip.shownBeats)
            showLfoNoteSync (lfo);
    }
}

void ZelnEditor::setLfo1Colour (juce::Colour colour) { storeSourceColour (lfo1Source, colour); }

// One wiring for all eight strips; only the table below tells them apart.
void ZelnEditor::wireLfoStrip (LfoStrip& strip, int lfo)
{
    auto& apvts = processor.apvts;
    // lfo must be at least 1, as the index is an unsigned number less 1. The Depth knob's reset
    // callback keeps this reference, so the LFO must stay in place.
    auto& globalLfo = processor.globalLfos[(size_t) lfo - 1];
    const auto row = lfoWiring (lfo);
    const int source = row.source;

    const std::pair<KnobController*, const char*> knobs[] {
        { &strip.speedKnob, "Speed" }, { &strip.depthKnob, "Depth" }, { &strip.phaseKnob, "Phase" }, { &strip.expKnob, "Exp" },
    };
    // Relies on the target slots running in blocks of four, in the order of the knobs array: Depth
    // of LFO 3 is the first slot + 8 + 1. Reordering the array would bind knobs to each other's
    // slots.
    const int firstSlot = KnobBindings::targetSlot (processor.paramCache, lfoId (1, "Speed")) + 4 * (lfo - 1);
    for (size_t k = 0; k < std::size (knobs); ++k)
    {
        const auto id = lfoId (lfo, knobs[k].second);
        bindLfoKnob (*knobs[k].first, id.toRawUTF8());
        bindLfoModKnob (*knobs[k].first, id.toRawUTF8(), firstSlot + (int) k);
    }

    strip.display.waveform = (int) ParameterWrites::raw (apvts, lfoId (lfo, "Waveform"));
    strip.display.repaint();
    strip.display.onWaveformChanged = [this, lfo] (LfoWaveform w)
    { ParameterWrites::plain (processor.apvts, lfoId (lfo, "Waveform"), (float) w); };
    strip.display.onClick = [this, lfo, source, &strip] { toggleLfoAssign (lfo, source, strip); };
    strip.display.onColourChanged = [this, source] (juce::Colour c) { storeSourceColour (source, c); };
    // These cells belong to the global LFO, so the display follows that one and not the LFOs of
    // the voices.
    strip.display.livePhase = globalLfo.currentPhaseCell();
    strip.display.liveOutput = globalLfo.currentValueCell();

    auto& retrig = strip.buttons.retrigButton;
    auto& perVoice = strip.buttons.perVoiceButton;
    // R is set before showPerVoiceButton, which reads it. Neither state is announced, so setting
    // the buttons up doesn't write their parameters.
    retrig.setToggleState (ParameterWrites::isOn (apvts, lfoId (lfo, "Retrig")), juce::dontSendNotification);
    perVoice.setToggleState (ParameterWrites::isOn (apvts, lfoId (lfo, "PerVoice")), juce::dontSendNotification);
    showPerVoiceButton (strip);
    retrig.onClick = [this, lfo, &strip]
    {
        ParameterWrites::onOff (processor.apvts, lfoId (lfo, "Retrig"), strip.buttons.retrigButton.getToggleState());
        showPerVoiceButton (strip);
    };
    perVoice.onClick = [this, lfo, &strip]
    { ParameterWrites::onOff (processor.apvts, lfoId (lfo, "PerVoice"), strip.buttons.perVoiceButton.getToggleState()); };

    strip.depthKnob.onReset = [&globalLfo] { globalLfo.clearModOutput(); };
    strip.onNoteSyncChosen = [this, lfo] (double syncTime, double beats) { applyLfoNoteSync (lfo, syncTime, beats); };
    // Looks the strip up by number, so the strip passed in must be the one lfoStrip returns for
    // lfo.
    showLfoNoteSync (lfo);
    processor.router.setSourceColour (source, row.colour);
}

// The knob keeps its own range; the parameter's range is mapped onto it linearly, and the knob
// writes its position on that range as the normalised value.
void ZelnEditor::bindLfoKnob (KnobController& knob, const char* parameterId)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    followParameter (knob, *parameter);

    const auto range = processor.apvts.getParameterRange (parameterId);
    // Takes the position as a plain share: 5 in a range of 0 to 20 gives 0.25. The write below
    // hands the knob's share over as the normalised value, so the two agree only for a range
    // without skew. An empty range gives 0 instead of a division by zero.
    const auto span = range.end - range.start;
    const auto share = span > 0.0f ? (ParameterWrites::raw (processor.apvts, parameterId) - range.start) / span : 0.0f;
    // Done before onValueChange is set, so the first placement doesn't run that callback.
    knob.setValue (knob.getMinimum() + (double) share * (knob.getMaximum() - knob.getMinimum()), false);

    // The raw pointer holds because the processor's state owns the parameter and the editor is
    // destroyed before the processor.
    knob.onValueChange = [parameter, &knob] { parameter->setValueNotifyingHost ((float) knob.getNormalised()); };
    knob.onDragStart = [parameter, &knob] { knob.gesture.touch (parameter); };
}

// The strip binds its knobs itself: the time and level knobs at the normalised value, the Depth knob
// on the real -1..1 scale. Host changes reach them with the others; the graph's drag writes the time
// and level knobs too, and they wait for it.
void ZelnEditor::followEnvelopeKnobs (EnvStrip& strip)
{
    const std::pair<KnobController*, const char*> knobs[] { { &strip.attackKnob, "attack" }, { &strip.decayKnob, "decay" },
                                                           { &strip.sustainKnob, "sustain" }, { &strip.releaseKnob, "release" } };
    for (const auto& [knob, base] : knobs)
        if (auto* parameter = processor.apvts.getParameter (base + strip.suffix))
            followParameter (*knob, *parameter, KnobSync::Scale::normalised, &strip.graph.gesture);
    if (auto* parameter = processor.apvts.getParameter ("envDepth" + strip.suffix))
        followParameter (strip.depthKnob, *parameter);
}

void ZelnEditor::bindLfoModKnob (KnobController& knob, const char* parameterId, int targetSlot)
{
    knob.assign.router = &processor.router;
    knob.assign.targetSlot = targetSlot;
    knob.assign.onMappingChanged = [this] (int, int, bool) { leaveAssignMode(); };
    // The id is copied into a String because the caller's text may not last: in wireLfoStrip it
    // dies with each loop pass, before this callback can run.
    knob.assign.onSetNormalised = [this, &knob, id = juce::String (parameterId)] (float n)
    { setLfoKnobFromMod (knob, id.toRawUTF8(), n); };
}

