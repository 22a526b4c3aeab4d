/*
 * Supplies the label, parameter, theme key and help for one magnet knob module.
 */
#include "editor/modules/MacroMacroModule.h"

#include "editor/ModuleHelpTexts.h"

MacroMacroModule::MacroMacroModule (ZelnEditor& owner)
    : MagnetGlobalKnobModule (owner, kindCode, { "Macro-Macro", "macroMacro", "macroMacro", ModuleHelp::macroMacro, false, nullptr })
{
}
