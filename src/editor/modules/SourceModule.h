#pragma once

#include "editor/modules/RackModule.h"

// The external sources ("S", "6", "7", "8"): four devices, each a menu of MIDI sources, its Depth
// knob and its source's assign arrow. One kind: any of its codes spawns the first device not
// shown, and an instance is its device.
class SourceModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::sources[0];
    static constexpr int numDevices = ZelnEditor::numSources;

    explicit SourceModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    juce::String presenceId (int instance) const override;
    // The device's caption names the source its parameter holds.
    void spawned (int instance) override;
    // Its colour belongs to its source: a theme load does not keep it.
    void installThemeSaves (const std::function<void()>&) override {}
    void syncFromParameters() override;
    void followHostChanges() override;
    void stopAssignIndicators() override;
    void showSourceColours() override;
    bool answers (char kind) const noexcept override { return ModuleCode::sourceIndex (kind) >= 0; }

    bool isShown (int device) const { return devices[(size_t) device].isVisible(); }

    // The arrow's colour to the source and the Depth knob.
    void setColour (int device, juce::Colour colour);
    void writeSourceType (int device, ExtSource source);
    void syncCaption (int device);
    void toggleAssign (int device);

    std::array<SourceDevice, numDevices> devices;
    std::array<KnobController, numDevices> depthKnobs = MemberArrays::of<KnobController, numDevices> (juce::String());
};
