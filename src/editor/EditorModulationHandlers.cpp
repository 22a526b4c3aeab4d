#include "editor/PluginEditor.h"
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
void ZelnEditor::setStepSeqSourceColour (int, juce::Colour) {}
void ZelnEditor::toggleStepSeqAssign (int) {}
void ZelnEditor::writeStepValue (int, int, float) {}
void ZelnEditor::toggleStepSeqRetrig (int) {}
void ZelnEditor::toggleStepSeqPerNote (int) {}
void ZelnEditor::showStepSeqNoteSyncMenu (int) {}
void ZelnEditor::showStepSeqStepCountMenu (int) {}
void ZelnEditor::colourStepSeq (int, juce::Colour) {}
