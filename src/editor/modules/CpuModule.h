#pragma once

#include "controls/CpuMeterView.h"
#include "editor/modules/RackModule.h"

// The CPU meter ("U"): a view of the processor's own meter in the rack; it measures only while present.
class CpuModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::cpu;

    explicit CpuModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    void switchEngine (int instance, bool on) override;
    void despawned (int instance) override;

    CpuMeterView view;
};
