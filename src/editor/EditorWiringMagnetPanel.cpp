#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The magnet panel: the selected magnet's knobs, its FX type and travel toggles,
// the magnet "+" and "-" buttons, the eight slot buttons and their drop marker.
void ZelnEditor::wireMagnetPanel()
{
    for (auto& knob : magnetKnobs)
        addToGrid ({ &knob }, true);
    addToGrid ({ &fxTypeButton, &travelGroup, &minusMagnetButton, &plusMagnetButton }, true);
    for (auto& slot : slotButtons)
        addToGrid ({ &slot }, true);
    addToGrid ({ &slotDropMarker }, false);
}
