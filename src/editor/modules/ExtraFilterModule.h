#pragma once

#include "editor/modules/KnobRowModule.h"

// The extra filter ("F"): eight knobs; its stage runs in the effect chain while it is present.
class ExtraFilterModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::extraFilter;

    explicit ExtraFilterModule (ZelnEditor& owner);

    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }

    KnobController cutoff { "Cutoff" };
    KnobController reso { "Resonance" };
    KnobController drive { "Drive" };
    KnobController morph { "LP/BP/HP" };
    KnobController slope { "Slope" };
    KnobController dryWet { "Dry/Wet" };
    KnobController vowel { "Vowel" };
    KnobController formant { "Formant" };
};
