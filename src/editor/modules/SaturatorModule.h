#pragma once

#include "editor/modules/KnobRowModule.h"

// The saturator ("3"), the tanh compressor stage: Drive and Mix, which keep their values when it goes.
class SaturatorModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::saturator;

    explicit SaturatorModule (ZelnEditor& owner);

    ModuleParts parts (int instance) override;

    KnobController drive { "Drive" };
    KnobController mix { "Mix" };
};
