#pragma once

#include "editor/modules/KnobRowModule.h"

// The chorus ("C"): four knobs; its stage runs in the effect chain while it is present.
class ChorusModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::chorus;

    explicit ChorusModule (ZelnEditor& owner);

    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }

    KnobController amount { "Chorus" };
    KnobController detune { "Detune" };
    KnobController rate { "Rate" };
    KnobController filter { "Filter" };
};
