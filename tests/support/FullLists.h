#pragma once

#include <JuceHeader.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "engine/Freeze.h"
#include "processor/MagnetRecorder.h"
#include "processor/PluginProcessor.h"
#include "processor/StateRestore.h"

// The lists a restore reads, each filled to the most an instance keeps of it or to a multiple of
// that: the eight motion paths, the rack order, the looper's recording, the frozen loop and the
// mappings. Their values follow from each entry's place, so what was kept can be checked entry by
// entry.
namespace testsupport
{

enum class StoredList { motionPaths, spawnOrder, looper, freeze, mappings };

namespace fullLists
{
constexpr StoredList everyList[] = { StoredList::motionPaths, StoredList::spawnOrder, StoredList::looper,
                                     StoredList::freeze, StoredList::mappings };

inline const char* nameOf (StoredList list)
{
    constexpr const char* names[] = { "MotionPaths", "SpawnOrder", "Looper", "Freeze", "Mappings" };
    return names[(int) list];
}

//==============================================================================
// A motion step in ten-thousandths, as the recorder writes it with four decimals: -1 to 1 in a
// scrambled order, so that a step read out of place reads another value.
constexpr int stepRange = 10000;
constexpr int stepPeriod = 2 * stepRange + 1;
constexpr int strideX = 37, strideY = 101;

inline int stepTenThousandths (int k, int stride)
{
    return (int) ((int64_t) k * stride % stepPeriod) - stepRange;
}

inline float stepValue (int k, int stride)
{
    return (float) (stepTenThousandths (k, stride) / (double) stepRange);
}

// "-0.1234," per step, written by hand: a million steps through juce::String's formatting take seconds.
inline juce::String pathText (int steps, int stride)
{
    constexpr int decimals = 4;
    std::string text;
    text.reserve ((size_t) steps * (decimals + 4));
    for (int k = 0; k < steps; ++k)
    {
        const int n = stepTenThousandths (k, stride);
        if (n < 0)
            text += '-';
        const int magnitude = std::abs (n);
        text += (char) ('0' + magnitude / stepRange);
        text += '.';
        for (int unit = stepRange / 10; unit > 0; unit /= 10)
            text += (char) ('0' + magnitude / unit % 10);
        text += ',';
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Each track's capture, with a path of the given number of steps.
inline void withMotionPaths (juce::ValueTree& state, int steps)
{
    for (int c = state.getNumChildren(); --c >= 0;)
        if (state.getChild (c).hasType ("MotionCapture"))
            state.removeChild (c, nullptr);
    const auto textX = pathText (steps, strideX), textY = pathText (steps, strideY);
    for (int t = 0; t < MagnetRecorder::numTracks; ++t)
    {
        juce::ValueTree capture ("MotionCapture");
        capture.setProperty ("idx", t, nullptr);
        capture.setProperty ("mag", t, nullptr);
        capture.setProperty ("speed", 0.5, nullptr);
        capture.setProperty ("depth", 0.25, nullptr);
        capture.setProperty ("baseX", 0.5, nullptr);
        capture.setProperty ("baseY", 0.5, nullptr);
        capture.setProperty ("pathX", textX, nullptr);
        capture.setProperty ("pathY", textY, nullptr);
        state.appendChild (capture, nullptr);
    }
}

//==============================================================================
// Rack entries in turn: a looper, the freeze, modules of one instance and instances past the first.
struct OrderEntry
{
    char code;
    int index;
};
constexpr OrderEntry orderCycle[] = { { 'B', 0 }, { 'Z', 0 }, { 'Y', 0 }, { 'W', 0 }, { 'K', 0 },
                                      { '4', 0 }, { 'Q', 0 }, { 'L', 1 }, { 'E', 2 } };

inline OrderEntry orderEntry (int i)
{
    return orderCycle[(size_t) i % std::size (orderCycle)];
}

inline void withSpawnOrder (juce::ValueTree& state, int entries)
{
    juce::StringArray codes, indices;
    for (int i = 0; i < entries; ++i)
    {
        codes.add (juce::String::charToString (orderEntry (i).code));
        indices.add (juce::String (orderEntry (i).index));
    }
    state.setProperty ("spawnOrder", codes.joinIntoString (","), nullptr);
    state.setProperty ("spawnExtraIdx", indices.joinIntoString (","), nullptr);
}

//==============================================================================
// Positions 0..1 that differ from sample to sample and from magnet to magnet.
constexpr int positionSteps = 4096;

inline float loopedPosition (int magnet, int k, bool y)
{
    const float x = (float) ((k * 7 + magnet * 131) % positionSteps) / (float) positionSteps;
    return y ? 1.0f - x : x;
}

// Every magnet's rows of a whole ring; the count says the ring times times.
inline void withLooper (juce::ValueTree& state, int times)
{
    constexpr int ring = ZelnProcessor::looperCapacity;
    state.setProperty ("looperSamplesRecorded", (juce::int64) times * ring, nullptr);
    state.setProperty ("looperWriteHead", 0, nullptr);
    state.setProperty ("looperFrozenWriteHead", 0, nullptr);
    std::vector<float> row ((size_t) ring);
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        for (const bool y : { false, true })
        {
            for (int k = 0; k < ring; ++k)
                row[(size_t) k] = loopedPosition (m, k, y);
            state.setProperty ((y ? "looperY" : "looperX") + juce::String (m), StateRestore::encodeFloats (row.data(), row.size()),
                               nullptr);
        }
}

//==============================================================================
inline float frozenSample (int k, bool right)
{
    constexpr int period = 1024;
    const float v = (float) (k % period - period / 2) / (float) period;
    return right ? -v : v;
}

// A whole buffer on each side, switched on; the length key says the buffer times times.
inline void withFreeze (juce::ValueTree& state, int times)
{
    constexpr int capacity = Freeze::capacity;
    state.setProperty ("freezeActive", true, nullptr);
    state.setProperty ("freezeLength", (juce::int64) times * capacity, nullptr);
    std::vector<float> side ((size_t) capacity);
    for (const bool right : { false, true })
    {
        for (int k = 0; k < capacity; ++k)
            side[(size_t) k] = frozenSample (k, right);
        state.setProperty (right ? "freezeBufR" : "freezeBufL", StateRestore::encodeFloats (side.data(), side.size()), nullptr);
    }
}

//==============================================================================
// Eight sources per slot, none the Macro's, whose mappings hold grabs of their own.
inline int mappedSource (int slot, int k)
{
    const int source = (slot + k) % (ModulationRouter::numSources - 1);
    return source < ModulationRouter::macroSource ? source : source + 1;
}

inline float mappedAmount (int slot, int k)
{
    constexpr int steps = 8;
    return (float) ((slot + 3 * k) % (2 * steps + 1) - steps) / (float) steps;
}

// Eight mappings in each of slots slots, as attributes of the root's tag; past the 400 targets
// they name no target. Built as a std::string: a juce::String grows by exactly what is appended,
// so one built piece by piece costs the square of its length.
inline juce::String mappingAttributes (int slots)
{
    std::string text;
    for (int slot = 0; slot < slots; ++slot)
        for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
        {
            const auto key = " mod_" + std::to_string (slot) + "_" + std::to_string (k);
            text += key + "_src=\"" + std::to_string (mappedSource (slot, k)) + "\"" + key + "_amt=\""
                    + juce::String ((double) mappedAmount (slot, k)).toStdString() + "\"";
        }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// The state with the mappings of slots slots in place of its own. They go in as text: JUCE's
// setters search every attribute already there before they add one, which for the 64,000 keys
// of ten times the mappings takes seconds; its parser appends.
inline std::unique_ptr<juce::XmlElement> withMappings (juce::ValueTree state, int slots)
{
    for (int p = state.getNumProperties(); --p >= 0;)
        if (state.getPropertyName (p).toString().startsWith ("mod_"))
            state.removeProperty (state.getPropertyName (p), nullptr);
    const auto tag = "<" + state.getType().toString();
    const auto text = state.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return juce::parseXML (tag + mappingAttributes (slots) + text.substring (tag.length()));
}

//==============================================================================
// The state with the list at times the most an instance keeps of it. A list whose text states
// its own length (the looper's count, the freeze's length) says times the most and holds the
// most: ten times the frozen loop would be 1.3 GB of text, past what a file may hold.
inline std::unique_ptr<juce::XmlElement> withList (juce::ValueTree state, StoredList list, int times)
{
    switch (list)
    {
        case StoredList::motionPaths: withMotionPaths (state, times * MagnetRecorder::maxLoadedSteps); break;
        case StoredList::spawnOrder:  withSpawnOrder (state, times * ZelnProcessor::maxSpawnEntries); break;
        case StoredList::looper:      withLooper (state, times); break;
        case StoredList::freeze:      withFreeze (state, times); break;
        case StoredList::mappings:    return withMappings (state, times * ModulationRouter::numTargets);
    }
    return state.createXml();
}
} // namespace fullLists

} // namespace testsupport
