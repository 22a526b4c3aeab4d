#pragma once

#include "editor/modules/KnobRowModule.h"

// The main volume ("G"): one knob, the last stage of the effect chain while it is present.
class MainVolModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::mainVol;

    explicit MainVolModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool despawnsWhenAbsent() const noexcept override { return false; }
    void despawned (int instance) override;

    KnobController volume { "Main Vol" };
};
