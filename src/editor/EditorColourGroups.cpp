#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The colour groups: the colour-changed callbacks, the groups and their callbacks, the
// stored theme and the source colours. Until they land only the theme is read.
void ZelnEditor::wireColourGroups()
{
    loadColoursFromDisk();
}

void ZelnEditor::colourGlobalSpeedDepth (juce::Colour) {}
void ZelnEditor::colourSubOsc (juce::Colour) {}
void ZelnEditor::colourCompressor (juce::Colour) {}
void ZelnEditor::colourPitchGain (juce::Colour) {}
void ZelnEditor::colourPanOct (juce::Colour) {}
void ZelnEditor::colourTransform (juce::Colour) {}
void ZelnEditor::colourWaveform (juce::Colour) {}
void ZelnEditor::colourOscillator (juce::Colour) {}
void ZelnEditor::colourFilter (juce::Colour) {}
void ZelnEditor::colourPreFilter (juce::Colour) {}
void ZelnEditor::colourDelay (juce::Colour) {}
void ZelnEditor::colourReverb (juce::Colour) {}
void ZelnEditor::colourChorus (juce::Colour) {}
void ZelnEditor::colourExtraFilter (juce::Colour) {}
void ZelnEditor::colourAction (juce::Colour) {}
void ZelnEditor::colourWaveFollower (int, juce::Colour) {}
void ZelnEditor::colourMagnetShape (juce::Colour) {}
void ZelnEditor::colourMagnetMotion (juce::Colour) {}
void ZelnEditor::colourMagnetGlobal (juce::Colour) {}
void ZelnEditor::colourEnv1 (juce::Colour) {}
void ZelnEditor::colourEnv2 (juce::Colour) {}
void ZelnEditor::colourLfo1 (juce::Colour) {}
void ZelnEditor::colourLfo2 (juce::Colour) {}
void ZelnEditor::colourLfo (int, juce::Colour) {}
