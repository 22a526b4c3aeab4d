#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Settings, the Save/Load module, the two pop-ups, the processor's CPU meter and
// piano roll, and the restore hand-over that the first tick takes.
void ZelnEditor::wireSettingsAndSaveLoad()
{
    addToGrid ({ &setButton, &saveLoadPanel }, false);
    addChildComponent (presetBrowser);
    addChildComponent (paletteBrowser);

    // Both belong to the processor: the editor shows them but never owns them.
    addToGrid ({ &processor.cpuMeter }, false);
    frame.addChildComponent (processor.stepSequencer);

    // The first tick rebuilds the rack from the processor's copy of the spawn order.
    processor.restorePending.store (true, std::memory_order_release);
}
