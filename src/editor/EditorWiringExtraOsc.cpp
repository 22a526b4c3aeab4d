/*
 * Binds two knobs, a display and an assign arrow to each wave follower, one follower per pass of a
 * single loop. Parameter IDs come from the two tables, and one computed colour goes to the
 * router's modulation source, the arrow and the display, so the three agree from the start. Later
 * clicks and colour changes come back through callbacks that carry the follower's index.
 */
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

// Wave follower n (1..3) and its source's colour.
juce::Colour followerColour (int index)
{
    // The hue turns by 0.06 of the full circle per index: index 0 keeps the base colour, 1 turns
    // it by 0.06 and 2 by 0.12.
    return juce::Colour (firstFollowerColour).withRotatedHue (followerHueStep * (float) index);
}
} // namespace

// The wave followers, all modules and so hidden; the extra oscillators' record wires its own controls.
void ZelnEditor::wireExtraOscsAndWaveFollowers()
{
    for (int i = 0; i < numWaveFollowers; ++i)
    {
        auto& depth = waveFollowerDepthKnobs[(size_t) i];
        depth.knob.name = "Depth";
        // The knob is passed directly, so the binding's member pointer stays null.
        KnobBindings::apply (*this, depth, { nullptr, "Depth", followerDepthIds[i], 0, true, true, H::waveFollowerDepth });

        auto& smooth = waveFollowerSmoothKnobs[(size_t) i];
        smooth.knob.name = "Smooth";
        KnobBindings::apply (*this, smooth,
                             { nullptr, "Smooth", followerSmoothIds[i], 0, false, true, H::waveFollowerSmooth });

        auto& display = waveFollowerDisplays[(size_t) i];
        display = std::make_unique<WaveFollowerDisplay>();
        display->infoText = help (H::waveFollowerDot);
        // i is captured by value, so the callback still names its own follower after the loop has
        // ended.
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
