#pragma once

#include "editor/modules/RackModule.h"

// The motion recorders ("Y"): per track a Rec toggle and its playback Speed and Depth. The
// recorders come and go in order: a spawn shows the next one, a despawn the newest.
class MotionRecorderModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::motionRecorder;
    static constexpr int numRecorders = RackState::numMotionRecorders;

    explicit MotionRecorderModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    // The track's recording stops and its toggle shows "Rec" again.
    void despawned (int instance) override;

    // Runs after the Rec toggle has flipped: on arms the track for the next drag, off finishes it.
    void toggleRecording (int track);
    // The toggle off, its caption what the track holds.
    void refreshRecButton (int track);

    std::array<SlotButton, numRecorders> recButtons = MemberArrays::of<SlotButton, numRecorders> (juce::String());
    std::array<KnobController, numRecorders> speedKnobs = MemberArrays::of<KnobController, numRecorders> (juce::String());
    std::array<KnobController, numRecorders> depthKnobs = MemberArrays::of<KnobController, numRecorders> (juce::String());
};
