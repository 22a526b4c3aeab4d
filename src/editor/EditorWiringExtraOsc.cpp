#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "processor/PluginProcessor.h"

namespace
{
using KnobBindings::help;
namespace H = HelpTexts;

constexpr juce::uint32 firstFollowerColour = 0xFF88FF88;
constexpr float followerHueStep = 0.06f;

// The binding keeps the ID pointers, so they are literals. The fourth follower has no controls.
constexpr const char* followerDepthIds[] { "wf1Depth", "wf2Depth", "wf3Depth", "wf4Depth" };
constexpr const char* followerSmoothIds[] { "wf1Smooth", "wf2Smooth", "wf3Smooth", "wf4Smooth" };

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

// Wave follower n (1..3) and its source's colour.
juce::Colour followerColour (int index)
{
    return juce::Colour (firstFollowerColour).withRotatedHue (followerHueStep * (float) index);
}
} // namespace

// The extra oscillators and the wave followers, all modules and so hidden.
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

    for (int i = 0; i < numWaveFollowers; ++i)
    {
        auto& depth = waveFollowerDepthKnobs[(size_t) i];
        depth.knob.name = "Depth";
        KnobBindings::apply (*this, depth, { nullptr, "Depth", followerDepthIds[i], 0, true, true, H::waveFollowerDepth });

        auto& smooth = waveFollowerSmoothKnobs[(size_t) i];
        smooth.knob.name = "Smooth";
        KnobBindings::apply (*this, smooth,
                             { nullptr, "Smooth", followerSmoothIds[i], 0, false, true, H::waveFollowerSmooth });

        auto& display = waveFollowerDisplays[(size_t) i];
        display = std::make_unique<WaveFollowerDisplay>();
        display->infoText = help (H::waveFollowerDot);
        display->onToggle = [this, i] (bool on) { toggleWaveFollowerAssign (i, on); };
        display->onColourChanged = [this, i] (juce::Colour c) { setWaveFollowerColour (i, c); };
        addToGrid ({ display.get() }, false);

        const auto colour = followerColour (i);
        processor.router.setSourceColour (firstWaveFollowerSource + i, colour);
        auto& arrow = waveFollowerArrows[(size_t) i];
        showArrowColour (arrow, colour);
        display->colour = colour;

        arrow.onColourChanged = [this, i] (juce::Colour c) { setWaveFollowerArrowColour (i, c); };
        arrow.infoText = help (H::waveFollowerArrow);
        arrow.infoTitle = "Wave Follower Assign";
        arrow.onClick = [this, i] { waveFollowerArrowClicked (i); };
        addToGrid ({ &arrow }, false);
    }
}
