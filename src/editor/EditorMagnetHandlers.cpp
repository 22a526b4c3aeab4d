#include "editor/InfoModeToggle.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles, the motion recorder
// and the looper. Until the magnet editing lands most of them change nothing.

namespace
{
enum TravelButton : int { speedLRButton, speedDUButton, openLRButton, openDUButton };

juce::String magnetSwitchId (int magnet, const char* name)
{
    return "mag" + juce::String (magnet) + name;
}
} // namespace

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
void ZelnEditor::resetSpawnedMagnet (int magnet) { processor.resetMagnetParams (magnet); }
void ZelnEditor::copyMagnetSettings (int, int) {}
void ZelnEditor::selectMagnetFromScreen (int) {}
void ZelnEditor::releaseMagnetGrabs (int) {}
void ZelnEditor::handleMagnetDeleted (int) {}
void ZelnEditor::endPositionAssign (int) { leaveAssignMode(); }
void ZelnEditor::resetMagnetTravel() {}
void ZelnEditor::writeMagnetUpDown() {}
void ZelnEditor::writeMagnetLeftRight() {}
void ZelnEditor::showFxTypeMenu() {}
void ZelnEditor::toggleSpeedLR()
{
    InfoModeToggle::writeOnOff (processor.apvts, *travelGroup.getButton (speedLRButton),
                                magnetSwitchId (selectedMagnet, "_speedLR"));
}

void ZelnEditor::toggleSpeedDU()
{
    InfoModeToggle::writeOnOff (processor.apvts, *travelGroup.getButton (speedDUButton),
                                magnetSwitchId (selectedMagnet, "_speedDU"));
}

void ZelnEditor::toggleOpenLR()
{
    auto& button = *travelGroup.getButton (openLRButton);
    if (InfoModeToggle::writeOnOff (processor.apvts, button, magnetSwitchId (selectedMagnet, "_openLR")))
        magnetKnobs[leftRight].knob.liveWraps = button.getToggleState();
}

void ZelnEditor::toggleOpenDU()
{
    auto& button = *travelGroup.getButton (openDUButton);
    if (! InfoModeToggle::writeOnOff (processor.apvts, button, magnetSwitchId (selectedMagnet, "_openDU")))
        return;
    const bool on = button.getToggleState();
    magnetKnobs[downUp].knob.liveWraps = on;
    if (processor.magnets[(size_t) selectedMagnet].exists)
        remapMagnetForOpenDU (selectedMagnet, on);
}

void ZelnEditor::addPlusMagnet() {}
void ZelnEditor::addMinusMagnet() {}
void ZelnEditor::spawnMagnetInSlot (int) {}
void ZelnEditor::selectSlotMagnet (int) {}
void ZelnEditor::toggleSlotMultiSelect (int) {}
void ZelnEditor::deleteSlotMagnet (int) {}
void ZelnEditor::setSlotPolarityColours (int, juce::Colour, juce::Colour, bool) {}

// The slot button has already taken the colour; the other slots and the screen show it too.
void ZelnEditor::setSlotGroupColour (int, juce::Colour)
{
    for (auto& slot : slotButtons)
        slot.repaint();
    waveformScreen.repaint();
}

void ZelnEditor::toggleSlotMute (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_muted"), slotButtons[(size_t) slot].muted);
}

void ZelnEditor::toggleSlotAnchor (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_anchored"), slotButtons[(size_t) slot].anchored);
}

void ZelnEditor::toggleSlotReverse (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_reversed"), slotButtons[(size_t) slot].reversed);
}

void ZelnEditor::toggleSlotPark (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_parked"), slotButtons[(size_t) slot].parked);
}

void ZelnEditor::setSlotGroup (int slot, int group)
{
    ParameterWrites::plain (processor.apvts, magnetSwitchId (slot, "_cluster"), (float) group);
    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "CLUSTER_SET mag=" + juce::String (slot) + " group=" + juce::String (group));
}

void ZelnEditor::copySlotMagnet (int, int) {}
void ZelnEditor::showSlotDropLabel (int) {}
void ZelnEditor::toggleAutoDamp()
{
    InfoModeToggle::writeOnOff (processor.apvts, autoDampButton, "autoDampEnabled");
}

void ZelnEditor::toggleSameForm()
{
    InfoModeToggle::writeOnOff (processor.apvts, sameFormButton, "sameFormEnabled");
}

void ZelnEditor::setActionColour (juce::Colour colour)
{
    for (int s = 1; s < numMagnets; ++s)
        processor.router.setSourceColour (firstActionSource + s, colour);
    storeSourceColour (firstActionSource, colour);
}

// The armed source follows the magnet selected when the arrow was clicked.
void ZelnEditor::toggleActionAssign()
{
    if (actionArrow.armed)
    {
        leaveAssignMode();
        return;
    }
    toggleArmedSource (firstActionSource + selectedMagnet, &actionArrow);
}

void ZelnEditor::setMacroFromMod (float normalised)
{
    macroKnob.setValue (normalised, false);
    ParameterWrites::normalised (processor.apvts, "macro1", normalised);
}

void ZelnEditor::writeMacro()
{
    ParameterWrites::normalised (processor.apvts, "macro1", (float) macroKnob.getValue());
}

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
void ZelnEditor::toggleMacroAssign() { toggleArmedSource (ModulationRouter::macroSource, &macroArrow); }
void ZelnEditor::showMacroFxTypeMenu() {}
void ZelnEditor::toggleAction()
{
    InfoModeToggle::writeOnOff (processor.apvts, actionButton, "Action", actionButton.infoText, "actionEnabled");
}

void ZelnEditor::togglePause()
{
    InfoModeToggle::writeOnOff (processor.apvts, pauseButton, "Pause", pauseButton.infoText, "magnetsPaused");
}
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
    ParameterWrites::onOff (processor.apvts, "looperNoteRetrig", looper.ctrlButtons[MagnetLooper::retrigButton].getToggleState());
}

void ZelnEditor::showLooperBarMenu() {}
