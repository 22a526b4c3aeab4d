#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "editor/StepSeqParameters.h"
#include "processor/PluginProcessor.h"

// The callbacks of the envelope, LFO and step-sequencer modules. Those that the
// module issues own stay empty until they land.

namespace
{
constexpr int firstSpawnableEnv = 3;
constexpr const char* curveBases[] { "attackCurve", "decayCurve", "releaseCurve" };

juce::String lfoId (int lfo, const char* name)
{
    return "lfo" + juce::String (lfo) + name;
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
    strip.graph.curveOf (curvePoint) = EnvGraph::minCurve + (EnvGraph::maxCurve - EnvGraph::minCurve) * normalised;
    ParameterWrites::normalised (processor.apvts, curveBases[curvePoint] + strip.suffix, normalised);
    strip.graph.repaint();
}
void ZelnEditor::assignEnvGroup (EnvStrip&, int, const float*, const float*) {}
void ZelnEditor::setEnv1Colour (juce::Colour colour) { storeSourceColour (env1Source, colour); }
void ZelnEditor::setEnv2Colour (juce::Colour colour) { storeSourceColour (env2Source, colour); }
void ZelnEditor::toggleEnv12Assign (EnvStrip& strip, int source) { toggleArmedSource (source, &strip.arrow); }

void ZelnEditor::setEnvSourceColour (int envelope, juce::Colour colour)
{
    storeSourceColour (firstSpawnableEnvSource + envelope - firstSpawnableEnv, colour);
}

void ZelnEditor::toggleEnvAssign (int envelope)
{
    const int i = envelope - firstSpawnableEnv;
    if (! juce::isPositiveAndBelow (i, numSpawnableEnvs) || envStrips3to8[(size_t) i] == nullptr)
        return;
    toggleArmedSource (firstSpawnableEnvSource + i, &envStrips3to8[(size_t) i]->arrow);
}

void ZelnEditor::colourEnvStrip (EnvStrip& strip, juce::Colour colour)
{
    for (auto* knob : { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.depthKnob })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
}
void ZelnEditor::writeLfo1Waveform (LfoWaveform waveform)
{
    ParameterWrites::plain (processor.apvts, "lfo1Waveform", (float) waveform);
}

void ZelnEditor::toggleLfo1Retrig()
{
    auto& strip = lfoStrips[0];
    ParameterWrites::onOff (processor.apvts, "lfo1Retrig", strip.buttons.retrigButton.getToggleState());
    showPerVoiceButton (strip);
}

void ZelnEditor::toggleLfo1PerVoice()
{
    ParameterWrites::onOff (processor.apvts, "lfo1PerVoice", lfoStrips[0].buttons.perVoiceButton.getToggleState());
}

void ZelnEditor::bindLfo1Knob (KnobController& knob, const char* parameterId) { bindLfoKnob (knob, parameterId); }

// Only a request: the audio thread clears the output at its next block.
void ZelnEditor::clearLfo1Output() { processor.globalLfos[0].clearModOutput(); }

void ZelnEditor::setLfo1KnobFromMod (KnobController& knob, const char* parameterId, float normalised)
{
    knob.setValue (knob.getMinimum() + (double) normalised * (knob.getMaximum() - knob.getMinimum()), false);
    ParameterWrites::normalised (processor.apvts, parameterId, normalised);
}
void ZelnEditor::applyLfo1NoteSync (double, double) {}
void ZelnEditor::applyLfoNoteSync (int, double, double) {}
void ZelnEditor::setLfo1Colour (juce::Colour colour) { storeSourceColour (lfo1Source, colour); }
void ZelnEditor::toggleLfo1Assign() { toggleArmedSource (lfo1Source, nullptr, &lfoStrips[0].display); }

void ZelnEditor::wireLfoStrip (LfoStrip& strip, int lfo)
{
    constexpr float hueStep = 0.08f;
    auto& apvts = processor.apvts;
    auto& globalLfo = processor.globalLfos[(size_t) lfo - 1];
    const int source = lfo + lfoSourceOffset;

    const std::pair<KnobController*, const char*> knobs[] {
        { &strip.speedKnob, "Speed" }, { &strip.depthKnob, "Depth" }, { &strip.phaseKnob, "Phase" }, { &strip.expKnob, "Exp" },
    };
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
    strip.display.onClick = [this, source, &strip] { toggleArmedSource (source, nullptr, &strip.display); };
    strip.display.onColourChanged = [this, source] (juce::Colour c) { storeSourceColour (source, c); };
    strip.display.livePhase = globalLfo.currentPhaseCell();
    strip.display.liveOutput = globalLfo.currentValueCell();

    auto& retrig = strip.buttons.retrigButton;
    auto& perVoice = strip.buttons.perVoiceButton;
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
    processor.router.setSourceColour (source, juce::Colour (LfoDisplay::defaultColour).withRotatedHue (hueStep * (float) (lfo - 1)));
}

// The knob keeps its own range; the parameter's range is mapped onto it linearly.
void ZelnEditor::bindLfoKnob (KnobController& knob, const char* parameterId)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto range = processor.apvts.getParameterRange (parameterId);
    const auto span = range.end - range.start;
    const auto share = span > 0.0f ? (ParameterWrites::raw (processor.apvts, parameterId) - range.start) / span : 0.0f;
    knob.setValue (knob.getMinimum() + (double) share * (knob.getMaximum() - knob.getMinimum()), false);

    knob.onValueChange = [parameter, &knob] { parameter->setValueNotifyingHost ((float) knob.getNormalised()); };
    knob.onDragStart = [parameter] { parameter->beginChangeGesture(); };
    knob.onDragEnd = [parameter] { parameter->endChangeGesture(); };
}

void ZelnEditor::bindLfoModKnob (KnobController& knob, const char* parameterId, int targetSlot)
{
    knob.assign.router = &processor.router;
    knob.assign.targetSlot = targetSlot;
    knob.assign.onMappingChanged = [this] (int, int, bool) { leaveAssignMode(); };
    knob.assign.onSetNormalised = [this, &knob, id = juce::String (parameterId)] (float n)
    { setLfo1KnobFromMod (knob, id.toRawUTF8(), n); };
}
void ZelnEditor::setStepSeqSourceColour (int sequencer, juce::Colour colour)
{
    storeSourceColour (firstStepSeqSource + sequencer, colour);
}

void ZelnEditor::toggleStepSeqAssign (int sequencer)
{
    toggleArmedSource (firstStepSeqSource + sequencer, &stepSeqArrows[(size_t) sequencer]);
}

// The engine reads its step cells on the audio thread: the value goes there through the
// cell's whole store, as the step display's own edit does, and to the host as the parameter.
void ZelnEditor::writeStepValue (int sequencer, int step, float value)
{
    if (step < 0 || step >= StepSeqEngine::maxSteps)
        return;
    processor.stepSeqEngines[(size_t) sequencer].setStepValue (step, value);
    ParameterWrites::normalised (processor.apvts, "stepVal" + juce::String (sequencer) + "_" + juce::String (step), value);
}

void ZelnEditor::toggleStepSeqRetrig (int sequencer)
{
    const bool on = stepSeqButtons[(size_t) sequencer].retrigButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, StepSeqParameters::retrigIds[(size_t) sequencer], on);
    showStepSeqRetrig (sequencer, on);
}

void ZelnEditor::toggleStepSeqPerNote (int sequencer)
{
    const bool on = stepSeqButtons[(size_t) sequencer].perNoteButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, StepSeqParameters::perNoteIds[(size_t) sequencer], on);
    showStepSeqPerNote (sequencer, on);
}

void ZelnEditor::showStepSeqNoteSyncMenu (int) {}
void ZelnEditor::showStepSeqStepCountMenu (int) {}

void ZelnEditor::colourStepSeq (int sequencer, juce::Colour colour)
{
    const auto k = (size_t) sequencer;
    auto& display = stepSeqDisplays[k];
    display.barColour = colour;
    display.currentColour = colour.brighter (StepSeqDisplay::highlightBrightening);
    display.repaint();
    for (auto* knob : { &stepSeqSpeedKnobs[k], &stepSeqDepthKnobs[k], &stepSeqSwingKnobs[k], &stepSeqSmoothKnobs[k] })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
    auto& row = stepSeqButtons[k];
    for (auto* button : { &row.retrigButton, &row.perNoteButton, &row.noteSyncButton, &row.stepCountButton })
        showButtonTextColour (*button, colour);
    showArrowColour (stepSeqArrows[k], colour);
}
