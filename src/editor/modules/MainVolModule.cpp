#include "editor/modules/MainVolModule.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* mainVolHelp = "Controls the overall output volume of the synthesizer.";
} // namespace

MainVolModule::MainVolModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "mainVolEnabled", {}, nullptr, false })
{
    setRows ({ { &volume, { nullptr, "Main Vol", "mainVol", 0, false, true, mainVolHelp }, "mainVol" } });
}

// Its face says "Vol"; the name it was built with stays the binding's.
void MainVolModule::wire()
{
    KnobRowModule::wire();
    volume.knob.name = "Vol";
    volume.knob.repaint();
}

ModuleParts MainVolModule::parts (int)
{
    return ModuleParts::row ({ &volume });
}

// The level goes back to the parameter's own default.
void MainVolModule::despawned (int)
{
    if (auto* p = editor.processor.apvts.getParameter ("mainVol"))
        p->setValueNotifyingHost (p->getDefaultValue());
}
