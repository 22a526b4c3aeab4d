#pragma once

#include <JuceHeader.h>
#include "controls/DragGesture.h"

// The editor handlers' writes to the host: one value each, without a change gesture of
// their own; a write a control's drag makes goes inside that drag's gesture.
namespace ParameterWrites
{
inline void normalised (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    if (auto* p = apvts.getParameter (id))
        p->setValueNotifyingHost (value);
}

inline void normalised (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value, DragGesture& drag)
{
    drag.write (apvts.getParameter (id), value);
}

// A value in the parameter's own units, converted by its range.
inline void plain (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    if (auto* p = apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline void plain (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value, DragGesture& drag)
{
    if (auto* p = apvts.getParameter (id))
        drag.write (p, p->convertTo0to1 (value));
}

// As plain, but only a value that moves the parameter is written: a host takes every write for
// an edit, whether or not the value changed.
inline void plainIfMoved (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* p = apvts.getParameter (id);
    if (p == nullptr)
        return;
    const float normalised = p->convertTo0to1 (value);
    const auto* raw = apvts.getRawParameterValue (id);
    if (normalised != p->getValue() || raw->load() != p->convertFrom0to1 (normalised))
        p->setValueNotifyingHost (normalised);
}

inline void onOff (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, bool on)
{
    normalised (apvts, id, on ? 1.0f : 0.0f);
}

// The parameter's real value as the audio thread sees it; 0 for an unknown ID.
inline float raw (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    const auto* value = apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// An on/off parameter reads as on above one half.
inline bool isOn (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    return raw (apvts, id) > 0.5f;
}
} // namespace ParameterWrites
