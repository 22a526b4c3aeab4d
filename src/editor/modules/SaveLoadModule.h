#pragma once

#include "editor/modules/RackModule.h"

// The Save/Load panel ("P"): both of its halves open the preset pop-up.
class SaveLoadModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::saveLoad;

    explicit SaveLoadModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

    void wire() override;
    ModuleParts parts (int instance) override;

    SaveLoadPanel panel;
};
