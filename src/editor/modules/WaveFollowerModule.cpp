/*
 * Runs the wave followers' controls and keeps each follower's dot, arrow, knobs and modulation
 * source in agreement. wire() makes the dots and hands their callbacks to the editor, whose
 * functions at the end forward to this module again: arming goes to toggleAssign() or
 * arrowClicked(), recolouring to setColour(). The router holds the armed source and the source
 * colours; tick() copies the measured levels to the visible dots. The dots exist only between
 * wire() and editorClosing(), so the other methods allow for a missing one.
 */
#include "editor/modules/WaveFollowerModule.h"

#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "editor/KnobSync.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace WaveFollowerConstants
{
constexpr juce::uint32 firstColour = 0xFF88FF88;
constexpr float hueStep = 0.06f;
constexpr float levelStep = 0.001f;        // a smaller change of a level is not repainted

// The binding keeps the ID pointers, so they are literals.
constexpr const char* depthIds[] { "wf1Depth", "wf2Depth", "wf3Depth" };
// The names count from 1 and the arrays from 0: follower 0 uses wf1Depth and wf1Smooth.
constexpr const char* smoothIds[] { "wf1Smooth", "wf2Smooth", "wf3Smooth" };

juce::Colour colourOf (int follower)
{
    // JUCE counts a full turn of hue as 1, so followers 0, 1 and 2 are turned by 0, 0.06 and 0.12
    // and start in distinct, neighbouring colours.
    return juce::Colour (firstColour).withRotatedHue (hueStep * (float) follower);
}
} // namespace WaveFollowerConstants

constexpr ParameterReset waveFollowerResets[] { { "wf#Depth", 0.0f, 1 }, { "wf#Smooth", 0.5f, 1 } };
} // namespace

namespace WFC = WaveFollowerConstants;

WaveFollowerModule::WaveFollowerModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    // Ties the table to the follower count, so raising numFollowers without adding names stops the
    // build instead of reading past the end.
    static_assert (std::size (WFC::depthIds) == (size_t) numFollowers);
    for (size_t k = 0; k < (size_t) numFollowers; ++k)
    {
        moduleKnobs.push_back ({ &depthKnobs[k], WFC::depthIds[k], WFC::depthIds[k] });
        moduleKnobs.push_back ({ &smoothKnobs[k], WFC::smoothIds[k], WFC::smoothIds[k] });
    }
}

void WaveFollowerModule::wire()
{
    namespace H = HelpTexts;
    for (int i = 0; i < numFollowers; ++i)
    {
        const auto k = (size_t) i;
        auto& depth = depthKnobs[k];
        depth.knob.name = "Depth";
        KnobBindings::apply (editor, depth, { nullptr, "Depth", WFC::depthIds[k], 0, true, true, H::waveFollowerDepth });

        auto& smooth = smoothKnobs[k];
        smooth.knob.name = "Smooth";
        KnobBindings::apply (editor, smooth,
                             { nullptr, "Smooth", WFC::smoothIds[k], 0, false, true, H::waveFollowerSmooth });

        auto& display = displays[k];
        display = std::make_unique<WaveFollowerDisplay>();
        display->infoText = KnobBindings::help (H::waveFollowerDot);
        display->onToggle = [this, i] (bool on) { editor.toggleWaveFollowerAssign (i, on); };
        display->onColourChanged = [this, i] (juce::Colour c) { editor.setWaveFollowerColour (i, c); };
        editor.grid.addChildComponent (display.get());

        const auto colour = WFC::colourOf (i);
        // Router, arrow and dot are given the same starting colour here; showSourceColours() later
        // takes the router's as the one that counts.
        editor.processor.router.setSourceColour (ZelnEditor::firstWaveFollowerSource + i, colour);
        auto& arrow = arrows[k];
        ZelnEditor::showArrowColour (arrow, colour);
        display->colour = colour;

        arrow.onColourChanged = [this, i] (juce::Colour c) { editor.setWaveFollowerArrowColour (i, c); };
        arrow.infoText = KnobBindings::help (H::waveFollowerArrow);
        arrow.infoTitle = "Wave Follower Assign";
        arrow.onClick = [this, i] { editor.waveFollowerArrowClicked (i); };
        editor.grid.addChildComponent (arrow);
    }
}

// A follower whose display was never made has no place in the rack.
ModuleParts WaveFollowerModule::parts (int instance)
{
    if (! juce::isPositiveAndBelow (instance, numFollowers))
        return {};
    const auto k = (size_t) instance;
    return ModuleParts::row ({ displays[k].get(), &depthKnobs[k], &smoothKnobs[k] });
}

void WaveFollowerModule::spawned (int instance)
{
    const auto k = (size_t) instance;
    auto& apvts = editor.processor.apvts;
    syncKnobFromAPVTS (depthKnobs[k], apvts, WFC::depthIds[k]);
    syncKnobFromAPVTS (smoothKnobs[k], apvts, WFC::smoothIds[k]);
}

void WaveFollowerModule::despawned (int instance)
{
    writeResets (waveFollowerResets, instance);
    if (auto& display = displays[(size_t) instance])
    {
        display->active = false;
        display->repaint();
    }
}

void WaveFollowerModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups)
{
    using M = ZelnEditor::ColourGroupMember;
    for (int i = 0; i < numFollowers; ++i)
    {
        const auto k = (size_t) i;
        ZelnEditor::ColourGroup group;
        group.name = "WaveFollower" + juce::String (i);
        group.members = { M::of (depthKnobs[k]), M::of (smoothKnobs[k]) };
        // M::of needs a real object, so a follower without a dot gets a group without that member.
        if (auto& display = displays[k])
            group.members.push_back (M::of (*display));
        group.members.push_back (M::of (arrows[k]));
        group.recolourWith = [this, i] (juce::Colour c) { recolour (i, c); };
        groups.push_back (std::move (group));
    }
}

void WaveFollowerModule::editorClosing()
{
    // Frees the dots before the module itself goes. Each pointer is null from then on, which
    // tick(), stopAssignIndicators() and the colour methods check for.
    for (auto& display : displays)
        display.reset();
}

void WaveFollowerModule::tick (bool)
{
    for (int i = 0; i < numFollowers; ++i)
    {
        auto* display = displays[(size_t) i].get();
        // A hidden dot keeps its old values and catches up at the first tick after it is shown.
        if (display == nullptr || ! display->isVisible())
            continue;
        const auto& follower = editor.processor.waveFollowers[(size_t) i];
        const float a = follower.level, b = follower.smoothed;
        // The comparison is with the values last shown, not with the last tick, so slow drift adds
        // up: rising by 0.0004 a tick, a level is repainted on the third tick, at 0.0012. A large
        // enough change of either level takes over both.
        if (std::abs (a - display->rawValue) <= WFC::levelStep && std::abs (b - display->smoothedValue) <= WFC::levelStep)
            continue;
        display->rawValue = a;
        display->smoothedValue = b;
        display->repaint();
    }
}

// A dot stops with the arrows, so that one click on it arms its follower again.
void WaveFollowerModule::stopAssignIndicators()
{
    for (auto& arrow : arrows)
        arrow.setArmed (false);
    for (auto& display : displays)
        if (display != nullptr && display->active)
        {
            display->active = false;
            display->repaint();
        }
}

void WaveFollowerModule::showSourceColours()
{
    const auto& router = editor.processor.router;
    for (int i = 0; i < numFollowers; ++i)
    {
        const auto colour = router.getSourceColour (ZelnEditor::firstWaveFollowerSource + i);
        ZelnEditor::showArrowColour (arrows[(size_t) i], colour);
        if (auto& display = displays[(size_t) i])
            display->colour = colour;
    }
}

void WaveFollowerModule::toggleAssign (int follower, bool on)
{
    if (! juce::isPositiveAndBelow (follower, numFollowers))
        return;
    auto& router = editor.processor.router;
    const int source = ZelnEditor::firstWaveFollowerSource + follower;
    auto& arrow = arrows[(size_t) follower];
    if (on)
    {
        // The old assign mode ends before the new one begins, and arrow and dot are marked last,
        // so whatever leaving clears cannot undo the new marks.
        editor.leaveAssignMode();
        router.enterAssignMode (source);
        arrow.setArmed (true);
        if (auto& display = displays[(size_t) follower])
            display->active = true;
        return;
    }

    // A stale display switched off leaves another armed source, and its blinking, alone.
    if (router.assignSource == source)
        router.exitAssignMode();
    // Runs even when another source is armed, since this arrow belongs to the follower being
    // switched off.
    arrow.setArmed (false);
}

void WaveFollowerModule::arrowClicked (int follower)
{
    // Unlike the dot, the arrow passes no on or off state; the editor gets the source and the
    // arrow and does the toggling.
    if (juce::isPositiveAndBelow (follower, numFollowers))
        editor.toggleArmedSource (ZelnEditor::firstWaveFollowerSource + follower, &arrows[(size_t) follower]);
}

// Recolouring by dot, arrow or group ends up here, which keeps all of them on one colour.
void WaveFollowerModule::setColour (int follower, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (follower, numFollowers))
        return;
    ZelnEditor::showArrowColour (arrows[(size_t) follower], colour);
    if (auto& display = displays[(size_t) follower])
    {
        display->colour = colour;
        display->repaint();
    }
    editor.storeSourceColour (ZelnEditor::firstWaveFollowerSource + follower, colour);
}

void WaveFollowerModule::recolour (int follower, juce::Colour colour)
{
    // The index reaches the knob arrays before setColour() tests it, so the caller has to pass 0
    // to numFollowers - 1, as the group callbacks do.
    const auto k = (size_t) follower;
    for (auto* knob : { &depthKnobs[k], &smoothKnobs[k] })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
    setColour (follower, colour);
}

//==============================================================================
void ZelnEditor::toggleWaveFollowerAssign (int follower, bool on)
{
    modules.get<WaveFollowerModule>().toggleAssign (follower, on);
}

void ZelnEditor::waveFollowerArrowClicked (int follower) { modules.get<WaveFollowerModule>().arrowClicked (follower); }

void ZelnEditor::setWaveFollowerColour (int follower, juce::Colour colour)
{
    modules.get<WaveFollowerModule>().setColour (follower, colour);
}

void ZelnEditor::setWaveFollowerArrowColour (int follower, juce::Colour colour) { setWaveFollowerColour (follower, colour); }

void ZelnEditor::colourWaveFollower (int follower, juce::Colour colour)
{
    modules.get<WaveFollowerModule>().recolour (follower, colour);
}
