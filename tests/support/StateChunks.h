#pragma once

#include <JuceHeader.h>
#include "processor/PluginProcessor.h"

// A processor's state as the host's chunk: saved, loaded, or written from XML.
namespace testsupport
{

inline juce::MemoryBlock save (ZelnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (ZelnProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline void loadXml (ZelnProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    load (p, block);
}

} // namespace testsupport
