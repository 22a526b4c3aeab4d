#include "editor/InfoModeToggle.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles, the motion recorder
// and the looper. Until the magnet editing lands most of them change nothing.

namespace
{
constexpr int firstActionSource = 32;

// Open D/U keeps a wrapping magnet inside the middle half of the height.
constexpr float wrapBandStart = 0.25f;
constexpr float wrapBandScale = 0.5f;

enum TravelButton : int { speedLRButton, speedDUButton, openLRButton, openDUButton };

juce::String magnetSwitchId (int magnet, const char* name)
{
    return "mag" + juce::String (magnet) + name;
}
} // namespace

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
void ZelnEditor::toggleSpeedLR()
{
    auto& button = *travelGroup.getButton (speedLRButton);
    if (! InfoModeToggle::showHelpInstead (button))
        ParameterWrites::onOff (processor.apvts, magnetSwitchId (selectedMagnet, "_speedLR"), button.getToggleState());
}

void ZelnEditor::toggleSpeedDU()
{
    auto& button = *travelGroup.getButton (speedDUButton);
    if (! InfoModeToggle::showHelpInstead (button))
        ParameterWrites::onOff (processor.apvts, magnetSwitchId (selectedMagnet, "_speedDU"), button.getToggleState());
}

void ZelnEditor::toggleOpenLR()
{
    auto& button = *travelGroup.getButton (openLRButton);
    if (InfoModeToggle::showHelpInstead (button))
        return;
    const bool on = button.getToggleState();
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (selectedMagnet, "_openLR"), on);
    magnetKnobs[leftRight].knob.liveWraps = on;
}

void ZelnEditor::toggleOpenDU()
{
    auto& button = *travelGroup.getButton (openDUButton);
    if (InfoModeToggle::showHelpInstead (button))
        return;
    const bool on = button.getToggleState();
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (selectedMagnet, "_openDU"), on);
    magnetKnobs[downUp].knob.liveWraps = on;

    auto& magnet = processor.magnets[(size_t) selectedMagnet];
    if (! magnet.exists)
        return;
    const float y = magnet.y;
    const float moved = juce::jlimit (0.0f, 1.0f, on ? wrapBandStart + y * wrapBandScale : (y - wrapBandStart) / wrapBandScale);
    magnet.y = moved;
    ParameterWrites::plain (processor.apvts, "magUpDown" + juce::String (selectedMagnet), 1.0f - 2.0f * moved);
}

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
void ZelnEditor::toggleAutoDamp()
{
    if (! InfoModeToggle::showHelpInstead (autoDampButton))
        ParameterWrites::onOff (processor.apvts, "autoDampEnabled", autoDampButton.getToggleState());
}

void ZelnEditor::toggleSameForm()
{
    if (! InfoModeToggle::showHelpInstead (sameFormButton))
        ParameterWrites::onOff (processor.apvts, "sameFormEnabled", sameFormButton.getToggleState());
}

void ZelnEditor::setActionColour (juce::Colour colour)
{
    for (int s = 0; s < numMagnets; ++s)
        processor.router.setSourceColour (firstActionSource + s, colour);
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

void ZelnEditor::toggleMotionRecord (int) {}
void ZelnEditor::looperResumeRecording() {}
void ZelnEditor::looperCapture() {}
void ZelnEditor::looperForward() { writeLooperDirection (true); }
void ZelnEditor::looperBackward() { writeLooperDirection (false); }

void ZelnEditor::looperToggleRetrig()
{
    writeParameter ("looperNoteRetrig", looper.ctrlButtons[MagnetLooper::retrigButton].getToggleState() ? 1.0f : 0.0f);
}

void ZelnEditor::showLooperBarMenu() {}
