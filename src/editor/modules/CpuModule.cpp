#include "editor/modules/CpuModule.h"

#include "editor/PluginEditor.h"
#include "editor/WaveformScreen.h"
#include "processor/PluginProcessor.h"

// The meter and its measurements belong to the processor; the record holds only their view.
CpuModule::CpuModule (ZelnEditor& owner) : RackModule (owner, kindCode), view (owner.processor.cpuMeter) {}

void CpuModule::wire()
{
    editor.processor.cpuMeter.paintMicros = &WaveformScreen::paintTimeUs;
    editor.grid.addChildComponent (view);
}

ModuleParts CpuModule::parts (int)
{
    return ModuleParts::row ({ &view });
}

void CpuModule::switchEngine (int, bool on)
{
    editor.processor.cpuMeter.profilingEnabled = on;
}

void CpuModule::despawned (int)
{
    view.closeDetailWindow();
}
