#pragma once

#include "editor/KnobBindings.h"
#include "editor/modules/RackModule.h"

// A module made of knobs bound to parameters, one instance, hidden until spawned:
// the effect modules without controls of their own kind.
class KnobRowModule : public RackModule
{
public:
    // A knob, its binding and its theme key.
    struct Row
    {
        KnobController* knob;
        KnobBinding binding;
        const char* themeKey;
    };

    struct Traits
    {
        const char* presence = nullptr;             // the switch that marks it present
        std::span<const ParameterReset> resets {};  // what its despawn writes
        const char* colourGroup = nullptr;          // the group its knobs share; null: none
        bool syncsOnSpawn = true;                   // its spawn reads the knobs from the parameters
        bool refreshesArcs = true;
    };

    KnobRowModule (ZelnEditor& owner, char kind, Traits traits);

    void wire() override;
    juce::String presenceId (int instance) const override;
    void spawned (int instance) override;
    void despawned (int instance) override;
    void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups) override;
    // The group's colour on every knob of the module.
    void recolour (juce::Colour c);

protected:
    // The knobs in wiring order; the kind's constructor gives them.
    void setRows (std::initializer_list<Row> list);

private:
    Traits traits;
    std::vector<Row> rows;
};
