/*
 * Supplies the details of one bipolar magnet knob that has a presence switch.
 */
#include "editor/modules/MagZoomModule.h"

#include "editor/ModuleHelpTexts.h"

MagZoomModule::MagZoomModule (ZelnEditor& owner)
    : MagnetGlobalKnobModule (owner, kindCode, { "Zoom M", "magZoom", "magZoom", ModuleHelp::zoomM, true, "magZoomSpawned" })
{
}
