#pragma once

#include "editor/modules/RackModule.h"

// The Settings button ("T"): opens the Settings panel next to itself.
class SettingsModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::settings;

    explicit SettingsModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

    void wire() override;
    ModuleParts parts (int instance) override;
    // An open panel shows the voice limit a restore brought.
    void syncFromParameters() override;

    SlotButton button { "Set" };
};
