#pragma once

#include "editor/modules/RackModule.h"

// The CPU meter ("U"): the processor's own meter, shown in the rack; it measures only while present.
class CpuModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::cpu;

    explicit CpuModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

    void wire() override;
    ModuleParts parts (int instance) override;
    void switchEngine (int instance, bool on) override;
    void despawned (int instance) override;
};
