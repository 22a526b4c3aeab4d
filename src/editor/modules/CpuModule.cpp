#include "editor/modules/CpuModule.h"

#include "processor/PluginProcessor.h"

// The meter belongs to the processor: the editor shows it but never owns it.
void CpuModule::wire()
{
    editor.grid.addChildComponent (editor.processor.cpuMeter);
}

ModuleParts CpuModule::parts (int)
{
    ModuleParts m;
    m.add (&editor.processor.cpuMeter, 0);
    return m;
}

void CpuModule::switchEngine (int, bool on)
{
    editor.processor.cpuMeter.profilingEnabled = on;
}

void CpuModule::despawned (int)
{
    editor.processor.cpuMeter.closeDetailWindow();
}
