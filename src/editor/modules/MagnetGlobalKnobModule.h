#pragma once

#include "editor/modules/KnobRowModule.h"

// A module that is one of the magnets' global knobs, shown in the rack: its knob joins the
// editor's "Magnet Global" colour group, and its spawn and despawn only show and hide it.
class MagnetGlobalKnobModule : public KnobRowModule
{
public:
    static constexpr const char* colourGroup = "Magnet Global";
    static constexpr int palette = 6;

    struct Face
    {
        const char* label;
        const char* parameterId;
        const char* themeKey;
        const char* help;
        bool bipolar = false;
        const char* presence = nullptr;     // the switch that marks it present
    };

    MagnetGlobalKnobModule (ZelnEditor& owner, char kind, const Face& face);

    ModuleParts parts (int instance) override;
    const char* sharedColourGroup() const noexcept override { return colourGroup; }

    KnobController knob;
};
