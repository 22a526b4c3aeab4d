#pragma once

#include "editor/WaveformScreenWiring.h"
#include "processor/PluginProcessor.h"

// Hands a waveform screen everything of a processor that the editor hands it, so
// a screen can be driven on its own; the callbacks are left to the test.
namespace testsupport
{

inline void wireScreen (WaveformScreen& screen, ZelnProcessor& p) { wireScreenToProcessor (screen, p); }

// No magnet anywhere: neither in the records nor in the "_exists" parameters.
inline void clearMagnets (ZelnProcessor& p)
{
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        p.magnets[(size_t) m].exists = false;
        if (auto* exists = p.apvts.getParameter ("mag" + juce::String (m) + "_exists"))
            exists->setValueNotifyingHost (0.0f);
    }
}

// A magnet as the processor has it after a block: record and parameter agree.
inline void placeMagnet (ZelnProcessor& p, int m, float x, float y, float radius = 0.1f)
{
    auto& record = p.magnets[(size_t) m];
    record.exists = true;
    record.x = x;
    record.y = y;
    record.radius = radius;
    if (auto* exists = p.apvts.getParameter ("mag" + juce::String (m) + "_exists"))
        exists->setValueNotifyingHost (1.0f);
}

inline float plainValue (ZelnProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

// Writes a value in the parameter's own units, as the host would.
inline void setPlainValue (ZelnProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float normalisedValue (ZelnProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter != nullptr ? parameter->getValue() : std::nanf ("");
}

} // namespace testsupport
