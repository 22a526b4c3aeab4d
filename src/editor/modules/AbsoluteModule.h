#pragma once

#include "editor/modules/MagnetGlobalKnobModule.h"

// The Absolute ("J") module: one knob of the magnets' global controls.
class AbsoluteModule : public MagnetGlobalKnobModule
{
public:
    static constexpr char kindCode = ModuleCode::absolute;

    explicit AbsoluteModule (ZelnEditor& owner);
};
