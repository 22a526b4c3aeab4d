#include "editor/KnobBindings.h"
#include "processor/PluginProcessor.h"

namespace
{
// The four modulatable knobs of an extra oscillator panel and their parameters' suffixes.
struct ExtraOscKnob
{
    KnobController ExtraOsc::* knob;
    const char* parameterSuffix;
};

constexpr ExtraOscKnob extraOscKnobs[] {
    { &ExtraOsc::oscVolKnob, "Blend" },
    { &ExtraOsc::detuneKnob, "Detune" },
    { &ExtraOsc::panKnob, "Pan" },
    { &ExtraOsc::fmKnob, "MainVoice" },
};
} // namespace

// The extra oscillators, modules and so hidden.
void ZelnEditor::wireExtraOscsAndWaveFollowers()
{
    for (int i = 0; i < numExtraOscs; ++i)
    {
        auto& osc = extraOscs[(size_t) i];
        // The panel's Main Vol knob is neither shown nor placed.
        addToGrid ({ &osc.shapeSelector, &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob, &osc.octaveButton },
                   false);

        const auto prefix = "extraOsc" + juce::String (i + 1);
        osc.shapeSelector.onShapeChanged = [this, i] (WaveformSelector::Shape) { applyExtraOscShape (i); };
        osc.octaveButton.onValueChange = [this, i] { applyExtraOscShape (i); };

        const auto group = "Extra Osc " + juce::String (i + 1);
        for (const auto& [member, suffix] : extraOscKnobs)
        {
            auto& knob = osc.*member;
            auto* parameter = processor.apvts.getParameter (prefix + suffix);
            knob.onValueChange = [this, parameter, &knob] { writeExtraOscKnob (parameter, knob); };
            knob.assign.router = &processor.router;
            knob.assign.targetSlot = KnobBindings::targetSlot (processor.paramCache, prefix + suffix);
            knob.assign.onMappingChanged = [this, &knob] (int, int, bool) { extraOscMappingChanged (knob); };
            knob.colourGroup = group;
            knob.onGroupColour = [this, i] (juce::Colour c) { setExtraOscGroupColour (i, c); };
        }
        osc.octaveButton.colourGroup = group;
        osc.octaveButton.onGroupColour = [this, i] (juce::Colour c) { setExtraOscGroupColour (i, c); };
    }
}
