#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles, the motion recorder
// and the looper. Until the magnet editing lands they change nothing.

void ZelnEditor::updateMagnetKnobVisibility() {}
void ZelnEditor::selectMagnet (int magnet) { selectedMagnet = juce::jlimit (0, numMagnets - 1, magnet); }
void ZelnEditor::syncAllKnobsFromAPVTS() {}
void ZelnEditor::refreshRecButton (int) {}
void ZelnEditor::applyFlickSpeed (float) {}
void ZelnEditor::resetSpawnedMagnet (int) {}
void ZelnEditor::copyMagnetSettings (int, int) {}
void ZelnEditor::selectMagnetFromScreen (int) {}
void ZelnEditor::releaseMagnetGrabs (int) {}
void ZelnEditor::handleMagnetDeleted (int) {}
void ZelnEditor::endPositionAssign (int) {}
void ZelnEditor::resetMagnetTravel() {}
void ZelnEditor::writeMagnetUpDown() {}
void ZelnEditor::writeMagnetLeftRight() {}
void ZelnEditor::showFxTypeMenu() {}
void ZelnEditor::toggleSpeedLR() {}
void ZelnEditor::toggleSpeedDU() {}
void ZelnEditor::toggleOpenLR() {}
void ZelnEditor::toggleOpenDU() {}
void ZelnEditor::addPlusMagnet() {}
void ZelnEditor::addMinusMagnet() {}
void ZelnEditor::spawnMagnetInSlot (int) {}
void ZelnEditor::selectSlotMagnet (int) {}
void ZelnEditor::toggleSlotMultiSelect (int) {}
void ZelnEditor::deleteSlotMagnet (int) {}
void ZelnEditor::setSlotPolarityColours (int, juce::Colour, juce::Colour, bool) {}
void ZelnEditor::setSlotGroupColour (int, juce::Colour) {}
void ZelnEditor::toggleSlotMute (int) {}
void ZelnEditor::toggleSlotAnchor (int) {}
void ZelnEditor::toggleSlotReverse (int) {}
void ZelnEditor::toggleSlotPark (int) {}
void ZelnEditor::setSlotGroup (int, int) {}
void ZelnEditor::copySlotMagnet (int, int) {}
void ZelnEditor::showSlotDropLabel (int) {}
void ZelnEditor::toggleAutoDamp() {}
void ZelnEditor::toggleSameForm() {}
void ZelnEditor::setActionColour (juce::Colour) {}
void ZelnEditor::toggleActionAssign() {}
void ZelnEditor::setMacroFromMod (float) {}
void ZelnEditor::writeMacro() {}
void ZelnEditor::beginMacroGesture() {}
void ZelnEditor::endMacroGesture() {}
void ZelnEditor::setMacroColour (juce::Colour) {}
void ZelnEditor::toggleMacroAssign() {}
void ZelnEditor::showMacroFxTypeMenu() {}
void ZelnEditor::toggleAction() {}
void ZelnEditor::togglePause() {}
void ZelnEditor::toggleAllSpeedLR() {}
void ZelnEditor::toggleAllSpeedDU() {}
void ZelnEditor::toggleAllOpenLR() {}
void ZelnEditor::toggleAllOpenDU() {}
void ZelnEditor::toggleMotionRecord (int) {}
void ZelnEditor::looperResumeRecording() {}
void ZelnEditor::looperCapture() {}
void ZelnEditor::looperForward() {}
void ZelnEditor::looperBackward() {}
void ZelnEditor::looperToggleRetrig() {}
void ZelnEditor::showLooperBarMenu() {}
