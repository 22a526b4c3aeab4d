#pragma once

#include "editor/modules/SwitchModule.h"

// The Hard Wall toggle ("X"): magnets bounce off the waveform's edges instead of wrapping.
class HardWallModule : public SwitchModule
{
public:
    static constexpr char kindCode = ModuleCode::hardWall;

    explicit HardWallModule (ZelnEditor& owner);
};
