#pragma once

#include <JuceHeader.h>
#include <utility>
#include <vector>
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

// A host's chunk of a state with the given rack and parameter values (plain), everything
// else missing, as a hand-made or older project holds it.
inline juce::MemoryBlock rackChunk (const char* order, const char* indices,
                                    const std::vector<std::pair<const char*, float>>& params)
{
    juce::XmlElement xml ("PARAMETERS");
    xml.setAttribute ("spawnOrder", order);
    xml.setAttribute ("spawnExtraIdx", indices);
    for (const auto& [id, value] : params)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

} // namespace testsupport
