#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles, the motion recorder
// and the looper. The one-line stubs change nothing yet.

void ZelnEditor::updateMagnetKnobVisibility() {}
void ZelnEditor::selectMagnet (int magnet) { selectedMagnet = juce::jlimit (0, numMagnets - 1, magnet); }
void ZelnEditor::syncAllKnobsFromAPVTS() {}
void ZelnEditor::refreshRecButton (int track)
{
    if (track < 0 || track >= numMotionRecorders)
        return;
    motionRecButtons[(size_t) track].setButtonText (processor.magnetRecorder.hasPath (track) ? "Play" : "Rec");
}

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
void ZelnEditor::setMacroFromMod (float normalised)
{
    macroKnob.setValue (normalised, false);
    writeParameter ("macro1", normalised);
}

void ZelnEditor::writeMacro() { writeParameter ("macro1", (float) macroKnob.getValue()); }

void ZelnEditor::beginMacroGesture()
{
    if (auto* p = processor.apvts.getParameter ("macro1"))
        p->beginChangeGesture();
}

void ZelnEditor::endMacroGesture()
{
    if (auto* p = processor.apvts.getParameter ("macro1"))
        p->endChangeGesture();
}

void ZelnEditor::setMacroColour (juce::Colour colour) { storeSourceColour (ModulationRouter::macroSource, colour); }
void ZelnEditor::toggleMacroAssign() { toggleArrowAssign (macroArrow, ModulationRouter::macroSource); }
void ZelnEditor::showMacroFxTypeMenu() {}
void ZelnEditor::toggleAction() { writeToggle (actionButton, "actionEnabled", "Action", actionButton.infoText); }
void ZelnEditor::togglePause() { writeToggle (pauseButton, "magnetsPaused", "Pause", pauseButton.infoText); }
void ZelnEditor::toggleAllSpeedLR() { writeTravelOfAllMagnets (0, "_speedLR"); }
void ZelnEditor::toggleAllSpeedDU() { writeTravelOfAllMagnets (1, "_speedDU"); }
void ZelnEditor::toggleAllOpenLR() { writeTravelOfAllMagnets (2, "_openLR"); }

// Wrapping vertically changes which part of the magnet's travel its position stands for.
void ZelnEditor::toggleAllOpenDU()
{
    if (! writeTravelOfAllMagnets (3, "_openDU"))
        return;
    const bool on = globalTravelGroup.getButton (3)->getToggleState();
    for (int m = 0; m < numMagnets; ++m)
        if (processor.magnets[(size_t) m].exists.load())
            remapMagnetForOpenDU (m, on);
}

// Runs after the Rec button has toggled: on arms the track for the next drag, off finishes it.
void ZelnEditor::toggleMotionRecord (int track)
{
    if (track < 0 || track >= numMotionRecorders)
        return;
    auto& button = motionRecButtons[(size_t) track];
    if (button.getToggleState())
    {
        processor.magnetRecorder.armTrack (track);
        button.setButtonText ("...");
        return;
    }
    processor.magnetRecorder.disarmTrack (track);
    refreshRecButton (track);
}

void ZelnEditor::looperResumeRecording() {}
void ZelnEditor::looperCapture() {}
void ZelnEditor::looperForward() { writeLooperDirection (true); }
void ZelnEditor::looperBackward() { writeLooperDirection (false); }

void ZelnEditor::looperToggleRetrig()
{
    writeParameter ("looperNoteRetrig", looper.ctrlButtons[MagnetLooper::retrigButton].getToggleState() ? 1.0f : 0.0f);
}

void ZelnEditor::showLooperBarMenu() {}
