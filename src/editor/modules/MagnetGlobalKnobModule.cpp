#include "editor/modules/MagnetGlobalKnobModule.h"

// The knob is read from its parameter by the full syncs only, not at a spawn; its arcs
// are not rebuilt after a modulation source went away.
MagnetGlobalKnobModule::MagnetGlobalKnobModule (ZelnEditor& owner, char kind, const Face& face)
    : KnobRowModule (owner, kind, { face.presence, {}, nullptr, false, false }), knob (face.label)
{
    setRows ({ { &knob, { nullptr, face.label, face.parameterId, palette, face.bipolar, true, face.help },
                 face.themeKey } });
}

ModuleParts MagnetGlobalKnobModule::parts (int)
{
    return ModuleParts::row ({ &knob });
}
