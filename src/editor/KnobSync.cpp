#include "editor/KnobSync.h"

namespace KnobSync
{
double knobValueFor (float raw, float start, float end, double knobMinimum, double knobMaximum) noexcept
{
    const double t = end != start ? (double) (raw - start) / (double) (end - start) : 0.0;
    return knobMinimum + t * (knobMaximum - knobMinimum);
}

bool applyValue (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& id, Scale scale)
{
    const auto* raw = tree.getRawParameterValue (id);
    if (raw == nullptr)
        return false;

    const auto range = tree.getParameterRange (id);
    const float plain = raw->load();
    const double value = scale == Scale::normalised
                             ? knobValueFor (range.convertTo0to1 (plain), 0.0f, 1.0f, knob.getMinimum(), knob.getMaximum())
                             : knobValueFor (plain, range.start, range.end, knob.getMinimum(), knob.getMaximum());
    knob.setValue (value, false);
    return true;
}

void resync (KnobController& knob, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, Arcs arcs,
             Scale scale)
{
    if (applyValue (knob, tree, parameterId, scale) || arcs == Arcs::always)
        rebuildArcs (knob);
}

void rebuildArcs (KnobController& knob)
{
    auto& face = knob.knob;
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
