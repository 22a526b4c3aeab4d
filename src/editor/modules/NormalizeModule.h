#pragma once

#include "editor/modules/SwitchModule.h"

// The Norm toggle ("5"): the output level stays put when magnets come or go.
class NormalizeModule : public SwitchModule
{
public:
    static constexpr char kindCode = ModuleCode::normalize;

    explicit NormalizeModule (ZelnEditor& owner);
};
