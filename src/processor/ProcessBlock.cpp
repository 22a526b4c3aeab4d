#include "processor/PluginProcessor.h"

void ZelnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    if (silentBlocks.load() > 0)
        silentBlocks = silentBlocks.load() - 1;

    processMacroGrabRelease();
    processMagnetMacros();

    // This instrument emits no MIDI.
    midi.clear();
}

