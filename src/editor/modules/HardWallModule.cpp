/*
 * Builds the Hard Wall switch over SwitchModule: its lit state is read from the processor's atomic
 * flag, its parameter is hardWallEnabled, and clicks reach toggled() through the editor.
 */
#include "editor/modules/HardWallModule.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* hardWallHelp =
    "When enabled, magnets cannot wrap around the waveform boundaries. They bounce off the edges instead.";
} // namespace

HardWallModule::HardWallModule (ZelnEditor& owner)
    : SwitchModule (owner, kindCode, "Hard\nWall", [&owner] { return owner.processor.flags.hardWall.load(); },
                    { "hardWallEnabled", hardWallHelp })
{
}

void ZelnEditor::toggleHardWall() { modules.get<HardWallModule>().toggled(); }
