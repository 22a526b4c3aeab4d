#pragma once

#include "editor/modules/RackModule.h"

// The Action ("A"): the forces between the magnets, the modulator their work drives with its
// assign arrow, and the Auto Damp and Same Form toggles. The modulator is one source per magnet;
// the arrow arms the selected magnet's.
class ActionModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::action;

    explicit ActionModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    // The toggles show the engine's switches.
    void spawned (int instance) override;
    void despawned (int instance) override;
    void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups) override;
    void syncFromParameters() override;
    void followHostChanges() override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    // The group's colour on the knobs; the arrow keeps its source's.
    void recolour (juce::Colour c);
    // The arrow's colour to every magnet's source.
    void setSourceColour (juce::Colour c);
    // The second click leaves assign mode even after the selection changed.
    void toggleAssign();

    KnobController attraction { "Attraction" };
    ModArrowButton arrow { juce::Colour (ZelnEditor::assignArrowColour) };
    KnobController repulsion { "Repulsion" };
    KnobController friction { "Friction" };
    KnobController depth { "Depth" };
    KnobController smooth { "Smooth" };
    SlotButton autoDampButton { "Auto\nDamp" };
    SlotButton sameFormButton { "Same\nForm" };
};
