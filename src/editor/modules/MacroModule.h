#pragma once

#include "editor/modules/RackModule.h"

// The Macro ("K"): one knob that drives what its source is mapped to, and that source's assign arrow.
class MacroModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::macro;

    explicit MacroModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    juce::String presenceId (int instance) const override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    // The router moved the knob: the knob and the parameter follow.
    void setFromModulation (float normalised);
    // The knob's value to the parameter.
    void writeValue();
    void beginGesture();
    // A mapping made on the knob ends assign mode for every indicator.
    void mappingChanged();

    KnobController knob { "Macro" };
    ModArrowButton arrow { juce::Colour (ZelnEditor::assignArrowColour) };
};
