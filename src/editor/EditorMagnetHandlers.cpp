#include "editor/InfoModeToggle.h"
#include "editor/MagnetFxTypes.h"
#include "editor/MagnetRecords.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles, the motion recorder
// and the looper.

namespace
{
enum TravelButton : int { speedLRButton, speedDUButton, openLRButton, openDUButton };

// A knob change this small is the selected magnet's own: it does not move the multi-selection.
constexpr float forwardThreshold = 0.0001f;

// The selected-magnet knobs' parameters, in the order of ZelnEditor::MagnetProperty.
constexpr std::array<const char*, ZelnEditor::numMagnetProperties> magnetKnobBases {
    "magForce", "magSpeed", "magUpDown", "magLeftRight", "magSize", "magPolarity", "magShape",
    "magResolution", "magPhase", "magUnfold", "magBend", "magDelay", "magFeedback", "magFx"
};

// The modulatable per-magnet parameters, in the order of their target slots.
constexpr std::array<const char*, ParamCache::magnetProperties> modulatedMagnetBases {
    "magForce", "magSize", "magPolarity", "magShape", "magResolution", "magUpDown", "magLeftRight", "magPhase",
    "magSpeed", "magSpeedY", "magFx", "magUnfold", "magBend", "magDelay", "magFeedback"
};

juce::String magnetSwitchId (int magnet, const char* name)
{
    return "mag" + juce::String (magnet) + name;
}

template <typename Value>
void setMark (MagnetNumberButton& button, Value MagnetNumberButton::* mark, Value value)
{
    if (button.*mark == value)
        return;
    button.*mark = value;
    button.repaint();
}

// The travel and wrap flags of a record, in the travel toggles' order.
std::array<bool, ZelnEditor::numTravelToggles> travelFlags (const MagnetData& r)
{
    return { r.speedLR.load(), r.speedDU.load(), r.openLR.load(), r.openDU.load() };
}
} // namespace

//==============================================================================
// Visibility follows the "_exists" parameters, which change at once; the records follow a block later.
void ZelnEditor::updateMagnetKnobVisibility()
{
    bool any = false;
    for (int m = 0; m < numMagnets && ! any; ++m)
        any = MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), m);

    if (DebugLog::wants ("magvis"))
        DebugLog::log ("magvis", "visible=" + juce::String (any ? 1 : 0) + " selected=" + juce::String (selectedMagnet));
    for (auto& knob : magnetKnobs)
        knob.setVisible (any);
    fxTypeButton.setVisible (any);
    travelGroup.setVisible (any);
}

void ZelnEditor::selectMagnet (int magnet)
{
    if (magnet < 0 || magnet >= numMagnets)
        return;

    selectedMagnet = magnet;
    waveformScreen.selectedMagnet = magnet;
    for (int k = 0; k < numMagnets; ++k)
        setMark (slotButtons[(size_t) k], &MagnetNumberButton::selected, k == magnet);

    for (int p = 0; p < numMagnetProperties; ++p)
        rebindMagnetKnob (magnetKnobs[(size_t) p], magnetKnobBases[(size_t) p], magnet);

    const auto& record = processor.magnets[(size_t) magnet];
    const auto flags = travelFlags (record);
    for (auto* group : { &travelGroup, &globalTravelGroup })
        for (int b = 0; b < numTravelToggles; ++b)
            group->getButton (b)->setToggleState (flags[(size_t) b], juce::dontSendNotification);

    magnetKnobs[leftRight].knob.liveWraps = flags[openLRButton];
    magnetKnobs[downUp].knob.liveWraps = flags[openDUButton];
    magnetKnobs[leftRight].knob.repaint();
    magnetKnobs[downUp].knob.repaint();

    fxTypeButton.setButtonText (MagnetFxTypes::caption (record.fxType.load()));

    const auto n = juce::String (magnet);
    waveformScreen.leftRightHandle = processor.apvts.getParameter ("magLeftRight" + n);
    waveformScreen.upDownHandle = processor.apvts.getParameter ("magUpDown" + n);
    waveformScreen.speedHandle = processor.apvts.getParameter ("magSpeed" + n);

    updateMagnetKnobVisibility();
}

void ZelnEditor::rebindMagnetKnob (KnobController& knob, const juce::String& base, int magnet)
{
    const auto id = base + juce::String (magnet);
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    knob.setValue (parameter->getValue(), false);

    auto* entry = processor.paramCache.getEntry (id);
    if (entry != nullptr)
        knob.assign.targetSlot = ParamCache::slotForId (id.toRawUTF8());
    else if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "REWIRE_FAIL paramId=" + id + " cacheEntry=null");

    knob.onValueChange = [this, &knob, base, parameter]
    {
        const float old = parameter->getValue();
        const float v = juce::jlimit (0.0f, 1.0f, (float) knob.getValue());
        parameter->setValueNotifyingHost (v);
        if (std::abs (v - old) > forwardThreshold)
            forwardMagnetKnobDelta (base, v - old);
    };
    knob.assign.onSetNormalised = [&knob, parameter] (float v)
    {
        knob.setValue (v, false);
        parameter->setValueNotifyingHost (v);
    };
    // The gesture names the parameter that the drag writes, whichever magnet that is.
    knob.onDragStart = [parameter, entry]
    {
        parameter->beginChangeGesture();
        if (entry != nullptr)
            entry->activate();
    };
    knob.onDragEnd = [parameter] { parameter->endChangeGesture(); };

    knob.updateDisplay();
    knob.knob.repaint();
}

// Whether magnet j exists is left open: a slot without a magnet keeps its values in step too.
void ZelnEditor::forwardMagnetKnobDelta (const juce::String& base, float delta)
{
    for (int j = 0; j < numMagnets; ++j)
    {
        if (! multiSelection[(size_t) j] || j == selectedMagnet)
            continue;
        if (auto* p = processor.apvts.getParameter (base + juce::String (j)))
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValue() + delta));
    }
}

void ZelnEditor::refreshRecButton (int track)
{
    if (track < 0 || track >= numMotionRecorders)
        return;
    auto& button = motionRecButtons[(size_t) track];
    button.setToggleState (false, juce::dontSendNotification);
    button.setButtonText (processor.magnetRecorder.hasPath (track) ? "Play" : "Rec");
}

//==============================================================================
// The waveform screen's callbacks.

// The screen has already written the speed; the knob only shows it.
void ZelnEditor::applyFlickSpeed (float speed)
{
    const auto& record = processor.magnets[(size_t) selectedMagnet];
    if (record.speedLR.load() && record.speedDU.load())
        for (auto b : { speedLRButton, speedDUButton })
            travelGroup.getButton (b)->setToggleState (true, juce::dontSendNotification);

    if (auto* p = processor.apvts.getParameter ("magSpeed" + juce::String (selectedMagnet)))
        magnetKnobs[MagnetProperty::speed].setValue (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (speed)), false);
}

void ZelnEditor::resetSpawnedMagnet (int magnet) { processor.resetMagnetParams (magnet); }

void ZelnEditor::copyMagnetSettings (int fromMagnet, int toMagnet)
{
    if (fromMagnet < 0 || fromMagnet >= numMagnets || toMagnet < 0 || toMagnet >= numMagnets)
        return;

    processor.copyMagnetParams (fromMagnet, toMagnet);

    // The record already holds the copy; its flags go to the copy's parameters.
    auto& apvts = processor.apvts;
    const auto& record = processor.magnets[(size_t) toMagnet];
    const auto flag = [&] (const char* name, bool on) { ParameterWrites::onOff (apvts, magnetSwitchId (toMagnet, name), on); };
    flag ("_speedLR", record.speedLR.load());
    flag ("_speedDU", record.speedDU.load());
    flag ("_openLR", record.openLR.load());
    flag ("_openDU", record.openDU.load());
    ParameterWrites::plain (apvts, magnetSwitchId (toMagnet, "_distortType"), (float) record.fxType.load());
    flag ("_anchored", record.anchored.load());
    flag ("_reversed", record.reversed.load());
    flag ("_muted", record.muted.load());
    flag ("_parked", record.parked.load());
    ParameterWrites::plain (apvts, magnetSwitchId (toMagnet, "_cluster"), (float) record.group.load());

    // The copy ends with exactly the original's mappings.
    auto& router = processor.router;
    for (const auto* base : modulatedMagnetBases)
    {
        const int from = ParamCache::slotForId ((base + juce::String (fromMagnet)).toRawUTF8());
        const int to = ParamCache::slotForId ((base + juce::String (toMagnet)).toRawUTF8());
        const auto* mappings = router.getMappings (from);
        if (to < 0 || mappings == nullptr)
            continue;
        router.clearMappingsForParam (to);
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto mapping = mappings->get (i); mapping.active)
                router.addMapping (mapping.source, to, mapping.amount);
    }

    const auto& original = slotButtons[(size_t) fromMagnet];
    auto& copy = slotButtons[(size_t) toMagnet];
    copy.useCustomPolarity = original.useCustomPolarity;
    copy.customBlue = original.customBlue;
    copy.customRed = original.customRed;
    setMark (copy, &MagnetNumberButton::occupied, true);
    copy.setPolarityBlend (record.polarity.load());
    copy.size = record.radius.load();
    setMark (copy, &MagnetNumberButton::anchored, record.anchored.load());
    setMark (copy, &MagnetNumberButton::reversed, record.reversed.load());
    setMark (copy, &MagnetNumberButton::muted, record.muted.load());
    setMark (copy, &MagnetNumberButton::parked, record.parked.load());
    setMark (copy, &MagnetNumberButton::group, (int) record.group.load());
    copy.showUnmodulated();
}

void ZelnEditor::selectMagnetFromScreen (int magnet)
{
    if (magnet >= 0 && magnet < numMagnets)
        slotButtons[(size_t) magnet].showUnmodulated();
    selectMagnet (magnet);
    updateMagnetKnobVisibility();
}

// The grab slots belong to the side that moves each macro: the release is asked
// for, and carried out at that side's next pass.
void ZelnEditor::releaseMagnetGrabs (int magnet)
{
    for (auto& macro : processor.magMacros)
    {
        macro.grab.requestRelease (macro.grab.findSlot (magnet));
        macro.settled = true;
        macro.dormant = true;
    }
}

void ZelnEditor::handleMagnetDeleted (int magnet)
{
    if (magnet < 0 || magnet >= numMagnets)
        return;

    processor.resetMagnetParams (magnet);
    auto& slot = slotButtons[(size_t) magnet];
    setMark (slot, &MagnetNumberButton::group, -1);
    setMark (slot, &MagnetNumberButton::muted, false);
    setMark (slot, &MagnetNumberButton::anchored, false);
    setMark (slot, &MagnetNumberButton::reversed, false);
    setMark (slot, &MagnetNumberButton::parked, false);
    slot.repaint();

    if (magnet == selectedMagnet)
    {
        const auto exists = [this] (int m)
        { return MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), m); };
        int next = -1;
        for (int m = magnet - 1; m >= 0 && next < 0; --m)
            next = exists (m) ? m : -1;
        for (int m = magnet + 1; m < numMagnets && next < 0; ++m)
            next = exists (m) ? m : -1;
        selectMagnet (next);
    }
    updateMagnetKnobVisibility();
}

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
