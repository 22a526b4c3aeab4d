#pragma once

#include "editor/modules/KnobRowModule.h"

// The reverb ("R"): four knobs; its stage runs in the effect chain while it is present.
class ReverbModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::reverb;

    explicit ReverbModule (ZelnEditor& owner);

    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }

    KnobController size { "Rev Size" };
    KnobController preDelay { "Pre-delay" };
    KnobController filter { "Filter" };
    KnobController dryWet { "Dry/Wet" };
};
