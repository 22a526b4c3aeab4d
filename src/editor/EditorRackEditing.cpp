#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Rack editing: the "+" menu, moving a module in the spawn order and the scope window's close.

void ZelnEditor::showSpawnMenu() {}
void ZelnEditor::handleSpawnMenuResult (int) {}
void ZelnEditor::handleScopeWindowClosed() {}

void ZelnEditor::moveSpawnedModule (int fromPosition, int toIndex)
{
    if (! rack.order.move (fromPosition, toIndex))
        return;
    spawnSystem.setDragMode (false);
    sendEffectOrder();
    resized();
}
