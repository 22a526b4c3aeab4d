#pragma once

#include "editor/WaveFollowerDisplay.h"
#include "editor/modules/RackModule.h"

// The wave followers ("H"): per follower its assign dot, which shows the raw and the smoothed
// level, and its Depth and Smooth knobs. Each follower is a modulation source; the dot arms it.
// Its arrow is wired but takes no place in the rack.
class WaveFollowerModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::waveFollower;
    static constexpr int numFollowers = ZelnEditor::numWaveFollowers;

    explicit WaveFollowerModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    int firstSource() const noexcept override { return ZelnEditor::firstWaveFollowerSource; }
    // The follower's knobs take what the parameters hold.
    void spawned (int instance) override;
    // Its knobs back to where a new one starts and its dot no longer armed.
    void despawned (int instance) override;
    void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups) override;
    void editorClosing() override;
    // The shown dots follow the levels the processor measured.
    void tick (bool light) override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    // The dot switched on arms the follower's source; off leaves assign mode if it is still the armed one.
    void toggleAssign (int follower, bool on);
    void arrowClicked (int follower);
    // The dot and the arrow show the source's colour, whichever of them was recoloured.
    void setColour (int follower, juce::Colour colour);
    // The group colour: the knobs too, and the source takes it.
    void recolour (int follower, juce::Colour colour);

    std::array<KnobController, numFollowers> depthKnobs = MemberArrays::of<KnobController, numFollowers> (juce::String());
    std::array<KnobController, numFollowers> smoothKnobs = MemberArrays::of<KnobController, numFollowers> (juce::String());
    std::array<ModArrowButton, numFollowers> arrows =
        MemberArrays::of<ModArrowButton, numFollowers> (juce::Colour (ZelnEditor::assignArrowColour));
    std::array<std::unique_ptr<WaveFollowerDisplay>, numFollowers> displays;
};
