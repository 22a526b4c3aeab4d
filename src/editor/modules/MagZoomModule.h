#pragma once

#include "editor/modules/MagnetGlobalKnobModule.h"

// The Zoom M ("2") module: one knob of the magnets' global controls.
class MagZoomModule : public MagnetGlobalKnobModule
{
public:
    static constexpr char kindCode = ModuleCode::magZoom;

    explicit MagZoomModule (ZelnEditor& owner);
};
