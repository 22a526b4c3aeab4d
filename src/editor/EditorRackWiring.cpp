#include "editor/PluginEditor.h"

// The spawn buttons, the drop zone and info mode, connected to the editor.
void ZelnEditor::wireRack()
{
    spawnSystem.onSpawn = [this] { showSpawnMenu(); };
    // The editor's mouse handling reads delete mode from the buttons when it needs it.
    spawnSystem.onDeleteModeChanged = [] (bool) {};
    grid.addAndMakeVisible (spawnSystem);
    spawnSystem.onDragModeChanged = [this] (bool on) { setModuleMoveMode (on); };

    dropZone.setSpawnSystem (&spawnSystem);
    grid.addAndMakeVisible (dropZone);
    dropZone.setAlwaysOnTop (true);

    // Presses and drags on any module reach the editor's delete and move handling.
    grid.addMouseListener (this, true);
    dropZone.onDrop = [this] (int fromPosition, int toIndex) { moveSpawnedModule (fromPosition, toIndex); };

    addAndMakeVisible (infoButton);
    addAndMakeVisible (infoPanel);
    infoPanel.setAlwaysOnTop (true);
    infoButton.onToggle = [this] (bool on) { applyInfoMode (on); };
}

void ZelnEditor::setModuleMoveMode (bool on)
{
    dropZone.moveModeActive = on;
}
