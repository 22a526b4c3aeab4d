#pragma once

#include <JuceHeader.h>
#include "controls/KnobController.h"

// Copies parameter values into knobs without running a callback or writing a parameter.
// Message thread only.

// The knob takes its parameter's place in the parameter's range; nothing for an unknown ID.
// The arcs are rebuilt only when the value changes.
void syncKnobFromAPVTS (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

namespace KnobSync
{
// The knob value for a plain parameter value: its proportion of [start, end] (0 for an empty
// range) spread over the knob's own range.
double knobValueFor (float raw, float start, float end, double knobMinimum, double knobMaximum) noexcept;

// How a knob stands for its parameter: in proportion to the plain range, or, for a knob that
// writes normalised values to a parameter whose range is not linear, at the normalised value.
enum class Scale { proportion, normalised };

// The knob value that stands for a plain parameter value on the knob's own range.
double knobValueFor (const juce::NormalisableRange<float>& range, float raw, Scale scale, double knobMinimum,
                     double knobMaximum) noexcept;

// When the resync rebuilds the arcs: only for a known parameter (the full sync), or always (the restore).
enum class Arcs { whenParameterExists, always };

// The knob from its parameter, then its arcs cleared and rebuilt from the router even when the value
// did not change.
void resync (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
             Arcs arcs, Scale scale = Scale::proportion);

// The knob value for its parameter; false (the knob unchanged) for an unknown ID.
bool applyValue (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                 Scale scale);

// The face's arcs and source colours cleared, then rebuilt from the router.
void rebuildArcs (KnobController& knob);
} // namespace KnobSync
