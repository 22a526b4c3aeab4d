#pragma once

#include "editor/modules/MagnetGlobalKnobModule.h"

// The Macro-Macro ("4") module: one knob of the magnets' global controls.
class MacroMacroModule : public MagnetGlobalKnobModule
{
public:
    static constexpr char kindCode = ModuleCode::macroMacro;

    explicit MacroMacroModule (ZelnEditor& owner);
};
