#include "editor/PluginEditor.h"
#include "editor/StepSeqParameters.h"
#include "processor/PluginProcessor.h"

// The callbacks of the envelope, LFO and step-sequencer modules. Until those modules
// are wired they change nothing.

void ZelnEditor::wireEnvCurveKnobs (EnvStrip&, const std::array<int, 3>&, const std::array<const char*, 3>&) {}
void ZelnEditor::setEnvCurveFromMod (EnvStrip&, int, float) {}
void ZelnEditor::assignEnvGroup (EnvStrip&, int, const float*, const float*) {}
void ZelnEditor::setEnv1Colour (juce::Colour) {}
void ZelnEditor::setEnv2Colour (juce::Colour) {}
void ZelnEditor::toggleEnv12Assign (EnvStrip&, int) {}
void ZelnEditor::setEnvSourceColour (int, juce::Colour) {}
void ZelnEditor::toggleEnvAssign (int) {}
void ZelnEditor::colourEnvStrip (EnvStrip&, juce::Colour) {}
void ZelnEditor::writeLfo1Waveform (LfoWaveform) {}
void ZelnEditor::toggleLfo1Retrig() {}
void ZelnEditor::toggleLfo1PerVoice() {}
void ZelnEditor::bindLfo1Knob (KnobController&, const char*) {}
void ZelnEditor::clearLfo1Output() {}
void ZelnEditor::setLfo1KnobFromMod (KnobController&, const char*, float) {}
void ZelnEditor::applyLfo1NoteSync (double, double) {}
void ZelnEditor::applyLfoNoteSync (int, double, double) {}
void ZelnEditor::setLfo1Colour (juce::Colour) {}
void ZelnEditor::toggleLfo1Assign() {}
void ZelnEditor::wireLfoStrip (LfoStrip&, int) {}
void ZelnEditor::bindLfoKnob (KnobController&, const char*) {}
void ZelnEditor::bindLfoModKnob (KnobController&, const char*, int) {}
void ZelnEditor::setStepSeqSourceColour (int sequencer, juce::Colour colour)
{
    storeSourceColour (firstStepSeqSource + sequencer, colour);
}

void ZelnEditor::toggleStepSeqAssign (int sequencer)
{
    toggleArrowAssign (stepSeqArrows[(size_t) sequencer], firstStepSeqSource + sequencer);
}

// The engine reads its step cells on the audio thread: the value goes there through the
// cell's whole store, as the step display's own edit does, and to the host as the parameter.
void ZelnEditor::writeStepValue (int sequencer, int step, float value)
{
    if (step < 0 || step >= StepSeqEngine::maxSteps)
        return;
    processor.stepSeqEngines[(size_t) sequencer].setStepValue (step, value);
    writeParameter ("stepVal" + juce::String (sequencer) + "_" + juce::String (step), value);
}

void ZelnEditor::toggleStepSeqRetrig (int sequencer)
{
    const bool on = stepSeqButtons[(size_t) sequencer].retrigButton.getToggleState();
    writeParameter (StepSeqParameters::retrigIds[(size_t) sequencer], on ? 1.0f : 0.0f);
    showStepSeqRetrig (sequencer, on);
}

void ZelnEditor::toggleStepSeqPerNote (int sequencer)
{
    const bool on = stepSeqButtons[(size_t) sequencer].perNoteButton.getToggleState();
    writeParameter (StepSeqParameters::perNoteIds[(size_t) sequencer], on ? 1.0f : 0.0f);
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
