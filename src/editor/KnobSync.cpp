/*
 * Copies parameter values onto knobs and rebuilds their modulation arcs. applyValue reads the raw
 * value and has knobValueFor map it to the knob's range; resync adds rebuildArcs as a second step.
 */
#include "editor/KnobSync.h"

namespace KnobSync
{
double knobValueFor (float raw, float start, float end, double knobMinimum, double knobMaximum) noexcept
{
    // An empty range yields the knob's minimum instead of a division by zero. Raw 5 in 0 to 20
    // gives 0.25, which is -0.5 on a knob from -1 to 1.
    const double t = end != start ? (double) (raw - start) / (double) (end - start) : 0.0;
    return knobMinimum + t * (knobMaximum - knobMinimum);
}

double knobValueFor (const juce::NormalisableRange<float>& range, float raw, Scale scale, double knobMinimum,
                     double knobMaximum) noexcept
{
    // The normalised scale follows the range's skew; the other is linear from start to end.
    return scale == Scale::normalised ? knobValueFor (range.convertTo0to1 (raw), 0.0f, 1.0f, knobMinimum, knobMaximum)
                                      : knobValueFor (raw, range.start, range.end, knobMinimum, knobMaximum);
}

bool applyValue (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& id, Scale scale)
{
    const auto* raw = tree.getRawParameterValue (id);
    if (raw == nullptr)
        return false;

    knob.setValue (knobValueFor (tree.getParameterRange (id), raw->load(), scale, knob.getMinimum(), knob.getMaximum()),
                   false);
    return true;
}

void resync (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, Arcs arcs,
             Scale scale)
{
    // An unknown parameter leaves the arcs alone unless the caller asks for Arcs::always.
    if (applyValue (knob, tree, parameterId, scale) || arcs == Arcs::always)
        rebuildArcs (knob);
}

void rebuildArcs (KnobController& knob)
{
    auto& face = knob.knob;
    // Cleared before updateDisplay, so no arc stays active from an earlier state.
    for (auto& arc : face.modArcs)
        arc.active = false;
    face.sourceColourCount = 0;
    knob.updateDisplay();
    face.repaint();
}
} // namespace KnobSync

void syncKnobFromAPVTS (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    KnobSync::applyValue (knob, tree, parameterId, KnobSync::Scale::proportion);
}
