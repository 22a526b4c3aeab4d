#pragma once

#include <JuceHeader.h>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include "processor/PluginProcessor.h"
#include "processor/StateRestore.h"

// A processor's state as the host's chunk: saved, loaded, or written from XML.
namespace testsupport
{

// A state with a mapping, a position modulation, a rack, a motion path, a magnet, macro grabs and
// a looper recording: every part a saved state can hold, for the fuzzes to damage.
inline void fillEveryPart (ZelnProcessor& p)
{
    p.router.addMapping (5, 12, 0.25f);
    p.magPosMods[1].slots[0].active = true;
    p.magPosMods[1].slots[0].source = 4;
    p.spawnOrderText = "L,E,B";
    p.spawnExtraIdxText = "1,2,0";
    p.magnetRecorder.tracks[0].pathX = { 0.1f, 0.2f };
    p.magnetRecorder.tracks[0].pathY = { 0.3f, 0.4f };
    p.magnetRecorder.tracks[0].hasPath = true;
    p.magnets[0].exists = true;
    // The Macro holding "Gain" and the Force macro holding magnet 0, both mid-move.
    const int gainSlot = ParamCache::slotForId ("gain");
    p.router.addMapping (ModulationRouter::macroSource, gainSlot, 1.0f);
    for (auto* table : { &p.grabSlots, &p.magMacros[0].grab })
    {
        const int index = table->claim (table == &p.grabSlots ? gainSlot : 0, 1.0f, 0.5f, 0.5f);
        table->slots[index].reference = 0.3f;
        table->slots[index].started = true;
    }
    p.setLooperExtent (64, 64);
    p.looperCaptured = true;
}

// A saved state that holds every key a restore reads, each with a value that restores as it
// was saved: fillEveryPart's parts with two magnets, a loop that magnet 0 plays, a freeze loop,
// the voice settings, the texts and the window size the editor keeps in the tree.
inline juce::ValueTree everyStoredKey()
{
    constexpr int loopSamples = 64, frozenSamples = 256;
    ZelnProcessor p;
    fillEveryPart (p);
    for (const char* id : { "mag0_exists", "mag1_exists" })
        p.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    p.magnets[1].exists = true;
    p.spawnOrderText = "B,Z,Y,W,K,4,Q,L,E";
    p.spawnExtraIdxText = "0,0,0,0,0,0,0,1,2";
    for (int k = 0; k < loopSamples; ++k)
    {
        p.looperX[(size_t) k] = (float) k / (float) loopSamples;
        p.looperY[(size_t) k] = 1.0f - (float) k / (float) loopSamples;
    }
    p.looperFrozenWriteHead = loopSamples;
    p.looperMagRec[0] = true;
    p.looperRecSpeed[0] = 0.25f;
    p.looperStripZoom = 2.0f;
    p.looperStripZoomCenter = 0.4f;
    p.magnetRecorder.tracks[0].magnet = 0;
    p.magnetRecorder.tracks[0].baseX = 0.25f;
    p.magnetRecorder.tracks[0].baseY = 0.75f;
    p.magnetRecorder.tracks[0].speed = 0.5f;
    p.presetName = "Every Key";
    p.presetCategory = "Pad";
    p.synth.unisonDetune = 0.3f;
    p.synth.unisonSpread = 0.6f;
    p.voiceLimit = 24;

    auto state = p.getFullState();
    FreezeRecord frozen;
    frozen.length = frozenSamples;
    frozen.writePos = frozenSamples / 2;
    frozen.loopStartBufPos = frozenSamples / 4;
    frozen.ppq = 2.0;
    for (int i = 0; i < frozenSamples; ++i)
    {
        frozen.left.push_back (0.25f * std::sin ((float) i * 0.1f));
        frozen.right.push_back (0.25f * std::cos ((float) i * 0.1f));
    }
    // The loop travels only with a freeze that is on; the state says off, so that the looper
    // moves the magnets in the blocks after the restore, and a row switches it on.
    StateRestore::writeFreeze (state, frozen, true);
    state.setProperty ("freezeActive", false, nullptr);
    state.setProperty ("windowWidth", 1000, nullptr);
    state.setProperty ("windowHeight", 800, nullptr);
    state.setProperty ("sourceColour_3", (int) 0xFF42A5F5, nullptr);
    state.setProperty ("monoSpawnedState", false, nullptr);
    state.setProperty ("numLfosSpawned", 1, nullptr);
    state.setProperty ("numEnvsSpawned", 0, nullptr);
    state.setProperty ("numExtraOscSpawned", 1, nullptr);
    return state;
}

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

// XML as a host stores it: JUCE's binary XML chunk.
inline juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock chunkOf (const juce::ValueTree& state)
{
    return chunkOf (*state.createXml());
}

inline void loadXml (ZelnProcessor& p, const juce::XmlElement& xml)
{
    load (p, chunkOf (xml));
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
    return chunkOf (xml);
}

// A host's chunk of a project with the Recorder in the rack and a loop that magnet 0 plays: its
// heights as given, its x at a quarter, captured and playing.
inline juce::MemoryBlock loopChunk (const std::vector<float>& heights)
{
    const auto samples = (int) heights.size();
    const std::vector<float> across (heights.size(), 0.25f);
    juce::XmlElement xml ("PARAMETERS");
    xml.setAttribute ("spawnOrder", "B");
    xml.setAttribute ("spawnExtraIdx", "0");
    xml.setAttribute ("looperSamplesRecorded", samples);
    xml.setAttribute ("looperWriteHead", samples);
    xml.setAttribute ("looperFrozenWriteHead", samples);
    xml.setAttribute ("looperMagRec0", 1);
    xml.setAttribute ("looperX0", StateRestore::encodeFloats (across.data(), across.size()));
    xml.setAttribute ("looperY0", StateRestore::encodeFloats (heights.data(), heights.size()));
    auto* exists = xml.createNewChildElement ("PARAM");
    exists->setAttribute ("id", "mag0_exists");
    exists->setAttribute ("value", 1);
    return chunkOf (xml);
}

// Heights that alternate between a value and one that is no number, as a damaged project holds them.
inline std::vector<float> heightsWithGaps (int samples, float height)
{
    std::vector<float> heights ((size_t) samples, height);
    for (size_t k = 1; k < heights.size(); k += 2)
        heights[k] = std::numeric_limits<float>::quiet_NaN();
    return heights;
}

} // namespace testsupport
