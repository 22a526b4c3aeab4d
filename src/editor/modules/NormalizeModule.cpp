/*
 * Sets up a switch that reads its state from the processor's normalize flag.
 */
#include "editor/modules/NormalizeModule.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* normalizeHelp =
    "Normalizes the output level to prevent volume changes when adding or removing magnets.";
} // namespace

// The lambda refers to the editor and loads the flag at each call, so the editor must outlive this
// module.
NormalizeModule::NormalizeModule (ZelnEditor& owner)
    : SwitchModule (owner, kindCode, "Norm", [&owner] { return owner.processor.flags.normalize.load(); },
                    { "normalizeEnabled", normalizeHelp })
{
}

void ZelnEditor::toggleNormalize() { modules.get<NormalizeModule>().toggled(); }
