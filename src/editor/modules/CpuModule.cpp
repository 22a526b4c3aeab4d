#include "editor/modules/CpuModule.h"

#include "processor/PluginProcessor.h"

// The meter belongs to the processor: the editor shows it but never owns it.
void CpuModule::wire()
{
    editor.grid.addChildComponent (editor.processor.cpuMeter);
}

ModuleParts CpuModule::parts (int)
{
    return ModuleParts::row ({ &editor.processor.cpuMeter });
}

void CpuModule::switchEngine (int, bool on)
{
    editor.processor.cpuMeter.profilingEnabled = on;
}

void CpuModule::despawned (int)
{
    editor.processor.cpuMeter.closeDetailWindow();
}
