/*
 * Binds one knob to "magAbsolute" and leaves all behaviour to the base class.
 */
#include "editor/modules/AbsoluteModule.h"

#include "editor/ModuleHelpTexts.h"

AbsoluteModule::AbsoluteModule (ZelnEditor& owner)
    : MagnetGlobalKnobModule (owner, kindCode, { "Absolute", "magAbsolute", "magAbsolute", ModuleHelp::absolute, false, nullptr })
{
}
