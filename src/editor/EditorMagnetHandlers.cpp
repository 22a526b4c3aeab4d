/*
 * Turns clicks, drags and menu choices into parameter writes, record changes and marks on the slot
 * buttons and the waveform screen. One fact is often held in all three places, so an edit has to
 * leave them agreeing. Selection is the centre: creating, copying and deleting a magnet lead to
 * selectMagnet, which rebinds the property knobs so that their callbacks write the new magnet's
 * parameters. Creating and copying therefore fill record and parameters before they select.
 * followMagnetPanel works the other way and brings the parameters' state back to the toggles.
 */
#include <algorithm>
#include <array>
#include "editor/InfoModeToggle.h"
#include "editor/MagnetFxTypes.h"
#include "editor/MagnetRecords.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "editor/modules/LooperModule.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The magnet editing callbacks: the waveform screen, the selected magnet and its
// slots, the magnet macros, Action and the global toggles.

namespace
{
// These values index the buttons of both travel groups, the array from travelFlags and the switch
// names in followMagnetPanel. A new order has to be made in all of them together.
enum TravelButton : int { speedLRButton, speedDUButton, openLRButton, openDUButton };

// A knob change this small is the selected magnet's own: it does not move the multi-selection.
constexpr float forwardThreshold = 0.0001f;

// The selected-magnet knobs' parameters, in the order of ZelnEditor::MagnetProperty.
constexpr std::array<const char*, ZelnEditor::numMagnetProperties> magnetKnobBases {
    "magForce", "magSpeed", "magUpDown", "magLeftRight", "magSize", "magPolarity", "magShape",
    "magResolution", "magPhase", "magUnfold", "magBend", "magDelay", "magFeedback", "magFx"
};

// The middle of the 0..1 range in which a record keeps its x and y.
constexpr float newMagnetCentre = 0.5f;
constexpr float assignedReach = 0.1f;          // a slot click's modulation reaches this far to the right

// The modulatable per-magnet parameters, in the order of their target slots.
constexpr std::array<const char*, ParamCache::magnetProperties> modulatedMagnetBases {
    "magForce", "magSize", "magPolarity", "magShape", "magResolution", "magUpDown", "magLeftRight", "magPhase",
    "magSpeed", "magSpeedY", "magFx", "magUnfold", "magBend", "magDelay", "magFeedback"
};

// The number sits in the middle here, as in "mag3_exists", while the knob parameters carry it at
// the end, as in "magSize3".
juce::String magnetSwitchId (int magnet, const char* name)
{
    return "mag" + juce::String (magnet) + name;
}

// Writes one field of a button through a member pointer and repaints only when the value differs,
// so callers may set marks freely. Both arguments must deduce the same Value, which is why a group
// is cast to int before it is passed.
template <typename Value>
void setMark (MagnetNumberButton& button, Value MagnetNumberButton::* mark, Value value)
{
    if (button.*mark == value)
        return;
    button.*mark = value;
    button.repaint();
}

// The twelve FX types as menu items 1..12, the given type ticked (-1: none).
juce::PopupMenu fxTypeMenu (int ticked)
{
    juce::PopupMenu menu;
    for (int t = 0; t < MagnetFxTypes::numTypes; ++t)
        menu.addItem (t + 1, MagnetFxTypes::names[(size_t) t], true, t == ticked);
    return menu;
}

// The menu's result reaches the editor only while it is open.
void showFxTypeMenu (ZelnEditor& editor, juce::Component& target, int ticked, void (ZelnEditor::*apply) (int))
{
    fxTypeMenu (ticked).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (editor),
                                      [safe = juce::Component::SafePointer<ZelnEditor> (&editor), apply] (int result)
                                      {
                                          if (auto* e = safe.getComponent())
                                              (e->*apply) (result);
                                      });
}

// The menu item of an FX type, or -1 for anything that is not one.
int fxTypeOfResult (int result)
{
    // Item 1 gives type 0 and item 12 gives type 11. A menu closed without a choice reports 0 and
    // so gives -1.
    return result >= 1 && result <= MagnetFxTypes::numTypes ? result - 1 : -1;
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
    // The loop stops at the first magnet found. One magnet anywhere is enough to show the
    // controls, even if the selected slot is empty.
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
    // An index outside the range, such as the -1 of a search that found nothing, leaves the
    // selection and every binding untouched. It also skips the visibility update at the end, so
    // callers that may pass one do that update themselves.
    if (magnet < 0 || magnet >= numMagnets)
        return;

    // The editor and the screen each hold the selected index, and the slot buttons a mark for it;
    // the three change together here.
    selectedMagnet = magnet;
    waveformScreen.selectedMagnet = magnet;
    for (int k = 0; k < numMagnets; ++k)
        setMark (slotButtons[(size_t) k], &MagnetNumberButton::selected, k == magnet);

    // Replaces each knob's parameter and callbacks, so a knob turned after this point writes to
    // the new magnet.
    for (int p = 0; p < numMagnetProperties; ++p)
        rebindMagnetKnob (magnetKnobs[(size_t) p], magnetKnobBases[(size_t) p], magnet);

    const auto& record = processor.magnets[(size_t) magnet];
    const auto flags = travelFlags (record);
    // The toggles are set without notification: showing a magnet's flags must not count as a click
    // and write them back.
    for (auto* group : { &travelGroup, &globalTravelGroup })
        for (int b = 0; b < numTravelToggles; ++b)
            group->getButton (b)->setToggleState (flags[(size_t) b], juce::dontSendNotification);

    // These two knobs draw according to the open flag of their own direction, so they are
    // repainted with it.
    magnetKnobs[leftRight].knob.liveWraps = flags[openLRButton];
    magnetKnobs[downUp].knob.liveWraps = flags[openDUButton];
    magnetKnobs[leftRight].knob.repaint();
    magnetKnobs[downUp].knob.repaint();

    fxTypeButton.setButtonText (MagnetFxTypes::caption (record.fxType.load()));

    // The screen's handles are changed along with the selection; left alone, they would still
    // point at the previous magnet's parameters.
    const auto n = juce::String (magnet);
    waveformScreen.leftRightHandle = processor.apvts.getParameter ("magLeftRight" + n);
    waveformScreen.upDownHandle = processor.apvts.getParameter ("magUpDown" + n);
    waveformScreen.speedHandle = processor.apvts.getParameter ("magSpeed" + n);

    updateMagnetKnobVisibility();
}

// What the host changed of the selected magnet's travel switches and FX type. The parameters
// lead the records by a block, so a click is never shown undone.
void ZelnEditor::followMagnetPanel()
{
    auto& apvts = processor.apvts;
    static constexpr std::array<const char*, numTravelToggles> travelSwitches { "_speedLR", "_speedDU", "_openLR", "_openDU" };
    for (int b = 0; b < numTravelToggles; ++b)
    {
        const bool on = ParameterWrites::isOn (apvts, magnetSwitchId (selectedMagnet, travelSwitches[(size_t) b]));
        // Both groups show the selected magnet, and a button is touched only when it differs.
        for (auto* group : { &travelGroup, &globalTravelGroup })
            if (auto* button = group->getButton (b); button->getToggleState() != on)
                button->setToggleState (on, juce::dontSendNotification);
    }
    // Reads the toggles that the loop above has just brought up to date, so it has to come after
    // it.
    for (auto [knob, b] : { std::pair { &magnetKnobs[leftRight], (int) openLRButton }, { &magnetKnobs[downUp], (int) openDUButton } })
        if (const bool wraps = travelGroup.getButton (b)->getToggleState(); knob->knob.liveWraps != wraps)
        {
            knob->knob.liveWraps = wraps;
            knob->knob.repaint();
        }

    const auto fx = MagnetFxTypes::caption ((int) ParameterWrites::raw (apvts, magnetSwitchId (selectedMagnet, "_distortType")));
    if (fxTypeButton.getButtonText() != fx)
        fxTypeButton.setButtonText (fx);
}

// Points one property knob at another magnet's parameter. The callbacks capture that parameter's
// pointer, so they are replaced at every selection; old ones would go on writing to the magnet
// selected before.
void ZelnEditor::rebindMagnetKnob (KnobController& knob, const juce::String& base, int magnet)
{
    const auto id = base + juce::String (magnet);
    auto* parameter = processor.apvts.getParameter (id);
    // Leaves before anything is changed, so the knob keeps its former parameter and callbacks as a
    // matching set.
    if (parameter == nullptr)
        return;

    // Otherwise the next tick would put the previous magnet's value back on the knob.
    followParameter (knob, *parameter);
    knob.setValue (parameter->getValue(), false);

    auto* entry = processor.paramCache.getEntry (id);
    if (entry != nullptr)
        knob.assign.targetSlot = ParamCache::slotForId (id.toRawUTF8());
    else if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "REWIRE_FAIL paramId=" + id + " cacheEntry=null");

    knob.onValueChange = [this, &knob, base, parameter]
    {
        // Read before the write, because the multi-selection moves by the difference. From 0.40 to
        // 0.55 the other marked magnets get +0.15 each, not the value 0.55.
        const float old = parameter->getValue();
        const float v = juce::jlimit (0.0f, 1.0f, (float) knob.getValue());
        parameter->setValueNotifyingHost (v);
        if (std::abs (v - old) > forwardThreshold)
            forwardMagnetKnobDelta (base, v - old, knob.gesture);
    };
    // Sets knob and parameter without going through forwardMagnetKnobDelta, so a value set this
    // way stays with the selected magnet.
    knob.assign.onSetNormalised = [&knob, parameter] (float v)
    {
        knob.setValue (v, false);
        parameter->setValueNotifyingHost (v);
    };
    // The gesture names the parameter that the drag writes, whichever magnet that is.
    knob.onDragStart = [parameter, entry, &knob]
    {
        // Touched at the start of the drag, before a value is written. The same gesture then also
        // carries the writes to the multi-selected magnets.
        knob.gesture.touch (parameter);
        if (entry != nullptr)
            entry->activate();
    };

    knob.updateDisplay();
    knob.knob.repaint();
}

// Whether magnet j exists is left open: a slot without a magnet keeps its values in step too.
void ZelnEditor::forwardMagnetKnobDelta (const juce::String& base, float delta, DragGesture& gesture)
{
    for (int j = 0; j < numMagnets; ++j)
    {
        // The selected magnet is left out because the knob has already written its value; a second
        // step would move it twice as far.
        if (! multiSelection[(size_t) j] || j == selectedMagnet)
            continue;
        // Each magnet is clamped by itself, so differences shrink at the ends: one at 0.95 moved
        // by +0.15 stops at 1.0, and moving back by 0.15 leaves it at 0.85.
        if (auto* p = processor.apvts.getParameter (base + juce::String (j)))
            gesture.write (p, juce::jlimit (0.0f, 1.0f, p->getValue() + delta));
    }
}

//==============================================================================
// The waveform screen's callbacks.

// The screen has already written the speed; the knob only shows it.
void ZelnEditor::applyFlickSpeed (float speed)
{
    const auto& record = processor.magnets[(size_t) selectedMagnet];
    // Only turns the toggles on, and only when the record travels in both directions; otherwise
    // they stay as they are.
    if (record.speedLR.load() && record.speedDU.load())
        for (auto b : { speedLRButton, speedDUButton })
            travelGroup.getButton (b)->setToggleState (true, juce::dontSendNotification);

    // The speed arrives in the parameter's units and is normalised for the knob. The enumerator is
    // qualified because the argument of the same name hides it.
    if (auto* p = processor.apvts.getParameter ("magSpeed" + juce::String (selectedMagnet)))
        magnetKnobs[MagnetProperty::speed].setValue (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (speed)), false);
}

void ZelnEditor::resetSpawnedMagnet (int magnet) { processor.resetMagnetParams (magnet); }

// Expects the target's record to be filled already, as copySlotMagnet does, and two different
// magnets: with one index for both, clearing the target's mappings would empty the list about to
// be read. Parameters come first, then flags, mappings and the button. "_exists" and the position
// are left to the caller.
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
        // The slots are looked up from the ids, base by base, so the order of the table does not
        // affect which mapping goes where.
        const int from = ParamCache::slotForId ((base + juce::String (fromMagnet)).toRawUTF8());
        const int to = ParamCache::slotForId ((base + juce::String (toMagnet)).toRawUTF8());
        const auto* mappings = router.getMappings (from);
        if (to < 0 || mappings == nullptr)
            continue;
        // Cleared before the adding starts, so mappings left from an earlier magnet in this slot
        // do not mix with the copied ones.
        router.clearMappingsForParam (to);
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto mapping = mappings->get (i); mapping.active)
                router.addMapping (mapping.source, to, mapping.amount);
    }

    const auto& original = slotButtons[(size_t) fromMagnet];
    auto& copy = slotButtons[(size_t) toMagnet];
    // The button's colour settings are taken over before its polarity blend is set, so the blend
    // is made with the copy's colours.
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
    // Comes after the marks, size and blend, so the button shows the copied values.
    copy.showUnmodulated();
}

void ZelnEditor::selectMagnetFromScreen (int magnet)
{
    if (magnet >= 0 && magnet < numMagnets)
        slotButtons[(size_t) magnet].showUnmodulated();
    // An index that is no magnet keeps the old selection; the call below still brings the
    // visibility up to date.
    selectMagnet (magnet);
    updateMagnetKnobVisibility();
}

// The grab slots belong to the side that moves each macro: the release is asked
// for, and carried out at that side's next pass.
void ZelnEditor::releaseMagnetGrabs (int magnet)
{
    for (auto& macro : processor.magMacros)
    {
        // The request names the grab's index in this macro's table, not the magnet, so it is
        // looked up for each macro.
        macro.grab.requestRelease (macro.grab.findSlot (magnet));
        // Both flags are set on every macro, whether or not it holds this magnet. For a macro that
        // the tick runs, they are the state its next step starts from.
        macro.settled = true;
        macro.dormant = true;
    }
}

// Clears what the magnet leaves behind and, if it was the selected one, moves the selection to a
// neighbour. deleteSlotMagnet switches "_exists" off before calling this, so the visibility update
// at the end no longer counts the magnet.
void ZelnEditor::handleMagnetDeleted (int magnet)
{
    if (magnet < 0 || magnet >= numMagnets)
        return;

    processor.resetMagnetParams (magnet);
    auto& slot = slotButtons[(size_t) magnet];
    // -1 stands for no group; 0 is a real one.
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
        // Looks downwards first, then upwards. Deleting 4 while 1, 2 and 6 exist selects 2; with
        // only 6 left, it selects 6.
        int next = -1;
        for (int m = magnet - 1; m >= 0 && next < 0; --m)
            next = exists (m) ? m : -1;
        for (int m = magnet + 1; m < numMagnets && next < 0; ++m)
            next = exists (m) ? m : -1;
        // With no magnet left next is still -1: the old index stays selected, and the visibility
        // update below hides the controls.
        selectMagnet (next);
    }
    updateMagnetKnobVisibility();
}

void ZelnEditor::endPositionAssign (int) { leaveAssignMode(); }

//==============================================================================
// The selected magnet's controls.

// Runs after the knob's double-click has written the default speed.
void ZelnEditor::resetMagnetTravel()
{
    MagnetRecords::holdPlace (processor.apvts, processor.magnets[(size_t) selectedMagnet], selectedMagnet,
                              processor.travelRequests, true);
}

// Until the first selection rebinds them, the Down/Up and Left/Right knobs move magnet 0.
void ZelnEditor::writeMagnetUpDown()
{
    const auto v = (float) magnetKnobs[downUp].getValue();
    ParameterWrites::normalised (processor.apvts, "magUpDown0", v);
    // The parameter is written in any case, but the record's place only if magnet 0 exists.
    if (MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), 0))
        if (auto* p = processor.apvts.getParameter ("magUpDown0"))
            processor.magnets[0].y = 0.5f * (1.0f - p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
}

void ZelnEditor::writeMagnetLeftRight()
{
    const auto v = (float) magnetKnobs[leftRight].getValue();
    ParameterWrites::normalised (processor.apvts, "magLeftRight0", v);
    if (MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), 0))
        if (auto* p = processor.apvts.getParameter ("magLeftRight0"))
            processor.magnets[0].x = 0.5f * (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)) + 1.0f);
}

void ZelnEditor::showFxTypeMenu()
{
    // When the click was used to show help, the menu must not open as well. The leading "::" below
    // picks the free function, which this method's name would otherwise hide.
    if (KnobController::showHelp ("FX Type", fxTypeButton.infoText, &fxTypeButton))
        return;
    ::showFxTypeMenu (*this, fxTypeButton, processor.magnets[(size_t) selectedMagnet].fxType.load(),
                      &ZelnEditor::handleFxTypeMenuResult);
}

void ZelnEditor::handleFxTypeMenuResult (int result)
{
    const int type = fxTypeOfResult (result);
    if (type < 0)
        return;
    ParameterWrites::plain (processor.apvts, magnetSwitchId (selectedMagnet, "_distortType"), (float) type);
    // The caption is made from the chosen type, because the record need not hold it yet.
    fxTypeButton.setButtonText (MagnetFxTypes::caption (type));
}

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
    // If the click did not write the switch, the knob's wrapping must stay as it was too.
    if (! InfoModeToggle::writeOnOff (processor.apvts, button, magnetSwitchId (selectedMagnet, "_openLR")))
        return;
    magnetKnobs[leftRight].knob.liveWraps = button.getToggleState();
    magnetKnobs[leftRight].knob.repaint();
}

void ZelnEditor::toggleOpenDU()
{
    auto& button = *travelGroup.getButton (openDUButton);
    if (! InfoModeToggle::writeOnOff (processor.apvts, button, magnetSwitchId (selectedMagnet, "_openDU")))
        return;
    const bool on = button.getToggleState();
    magnetKnobs[downUp].knob.liveWraps = on;
    magnetKnobs[downUp].knob.repaint();
    // The switch changes the vertical range, so a placed magnet is remapped; an empty slot has no
    // place to keep.
    if (MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), selectedMagnet))
        remapMagnetForOpenDU (selectedMagnet, on);
}

//==============================================================================
// The magnet slots and the "+" and "-" buttons.

// The record is complete but not existing until the next block copies "_exists" into it.
void ZelnEditor::createMagnetInSlot (int slot, bool minus)
{
    if (slot < 0 || slot >= numMagnets)
        return;

    auto& record = processor.magnets[(size_t) slot];
    // Reset first, polarity after: the other way round, the reset would undo the choice between
    // plus and minus.
    MagnetRecords::resetRecord (record);
    record.polarity = minus ? 1.0f : 0.0f;
    processor.resetMagnetParams (slot);
    slotButtons[(size_t) slot].showUnmodulated();

    auto& apvts = processor.apvts;
    ParameterWrites::onOff (apvts, magnetSwitchId (slot, "_exists"), true);
    ParameterWrites::plain (apvts, magnetSwitchId (slot, "_posX"), newMagnetCentre);
    ParameterWrites::plain (apvts, magnetSwitchId (slot, "_posY"), newMagnetCentre);
    // The record keeps polarity as 0..1 and the parameter as -1..1. A minus magnet is 1 in both; a
    // plus magnet is 0 in the record and -1 here.
    ParameterWrites::plain (apvts, "magPolarity" + juce::String (slot), minus ? 1.0f : -1.0f);

    // Selected only after the writes, because binding the knobs reads the parameters' current
    // values.
    selectMagnet (slot);
    updateMagnetKnobVisibility();
    waveformScreen.repaint();

    modules.get<LooperModule>().magnetCreated();
}

// The first free slot comes from the "_exists" parameters, which change at once:
// a second click before the next block takes the next slot.
void ZelnEditor::addPlusMagnet()
{
    const int slot = MagnetRecords::firstFreeMagnet (&processor.apvts, processor.magnets.data(), numMagnets);
    // With all slots taken the index is negative, and the click does nothing.
    if (slot >= 0)
        createMagnetInSlot (slot, false);
}

void ZelnEditor::addMinusMagnet()
{
    const int slot = MagnetRecords::firstFreeMagnet (&processor.apvts, processor.magnets.data(), numMagnets);
    if (slot >= 0)
        createMagnetInSlot (slot, true);
}

void ZelnEditor::spawnMagnetInSlot (int slot)
{
    // A slot that already holds a magnet is left alone, since createMagnetInSlot would reset it.
    if (slot >= 0 && slot < numMagnets && ! MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), slot))
        createMagnetInSlot (slot, false);
}

// While a source is armed a click adds or removes that source's position modulation; the selection stays.
void ZelnEditor::selectSlotMagnet (int slot)
{
    if (slot < 0 || slot >= numMagnets)
        return;

    const int source = processor.router.assignSource;
    // A negative source means that none is armed, and the click is an ordinary selection.
    if (source >= 0)
    {
        if (! MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), slot))
            return;
        auto& slots = processor.magPosMods[(size_t) slot].slots;
        // This search has to finish before a free slot is filled, so a second click takes the
        // source away again and does not add it twice.
        for (auto& s : slots)
            if (s.active.load() && s.source.load() == source)
            {
                MagnetRecords::clearSlot (s);
                slotButtons[(size_t) slot].showUnmodulated();
                return;
            }
        for (auto& s : slots)
            if (! s.active.load())
            {
                const auto& record = processor.magnets[(size_t) slot];
                const juce::Point<float> start { record.x.load(), record.y.load() };
                // The movement starts where the magnet is now: from x 0.3, y 0.5 it runs to x 0.4,
                // y 0.5.
                MagnetRecords::fillSlot (s, source, start, start.translated (assignedReach, 0.0f));
                return;
            }
        // Reached when every modulation slot is taken by another source: nothing is replaced, and
        // the click does not select either.
        return;
    }

    for (int j = 0; j < numMagnets; ++j)
    {
        // The multi-selection is held by the editor, the screen and the button marks. An ordinary
        // click empties all three, so later knob moves reach the selected magnet alone.
        multiSelection[(size_t) j] = false;
        waveformScreen.multiSelected[(size_t) j] = false;
        setMark (slotButtons[(size_t) j], &MagnetNumberButton::multiSelected, false);
    }
    selectMagnet (slot);
}

// The selected magnet joins the multi-selection; emptying it clears every mark.
void ZelnEditor::toggleSlotMultiSelect (int slot)
{
    if (slot < 0 || slot >= numMagnets)
        return;

    multiSelection[(size_t) slot] = ! multiSelection[(size_t) slot];
    const bool any = std::any_of (multiSelection.begin(), multiSelection.end(), [] (bool b) { return b; });
    // With 2 selected, a click on 5 marks 2 and 5. Clicking 2 then takes it out, but 5 is still
    // marked, so 2 is put back. Clicking 5 leaves 2 alone, and one more click on 2 empties the
    // set.
    if (any)
        multiSelection[(size_t) selectedMagnet] = true;

    for (int j = 0; j < numMagnets; ++j)
    {
        const bool marked = any && multiSelection[(size_t) j];
        multiSelection[(size_t) j] = marked;
        waveformScreen.multiSelected[(size_t) j] = marked;
        setMark (slotButtons[(size_t) j], &MagnetNumberButton::multiSelected, marked);
    }
}

void ZelnEditor::deleteSlotMagnet (int slot)
{
    if (slot < 0 || slot >= numMagnets || ! MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), slot))
        return;

    // Switched off first, because the steps below ask which magnets still exist.
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_exists"), false);
    auto& button = slotButtons[(size_t) slot];
    setMark (button, &MagnetNumberButton::occupied, false);
    button.showUnmodulated();
    handleMagnetDeleted (slot);
    waveformScreen.repaint();
}

// The slot button's pop-up has already stored the colours: the records and the other buttons follow.
void ZelnEditor::setSlotPolarityColours (int slot, juce::Colour low, juce::Colour high, bool allMagnets)
{
    if (slot < 0 || slot >= numMagnets)
        return;

    if (allMagnets)
    {
        // The shared colours apply to every magnet, so each one's own are turned off in its button
        // and its record alike; low and high are not needed here.
        for (int j = 0; j < numMagnets; ++j)
        {
            slotButtons[(size_t) j].useCustomPolarity = false;
            processor.magnets[(size_t) j].ownColours = false;
        }
    }
    else
    {
        auto& record = processor.magnets[(size_t) slot];
        record.colourLow = low.getARGB();
        record.colourHigh = high.getARGB();
        // Raised after both colours are stored, so they are in place by the time the flag points
        // to them.
        record.ownColours = true;
    }

    for (int j = 0; j < numMagnets; ++j)
        if (MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), j))
            slotButtons[(size_t) j].setPolarityBlend (processor.magnets[(size_t) j].polarity.load());
    waveformScreen.repaint();
    saveColoursToDisk();
}

// One group's colour on every slot and on the screen; the theme keeps it at its next save.
void ZelnEditor::setSlotGroupColour (int group, juce::Colour colour)
{
    (group == 0 ? waveformScreen.group0Colour : waveformScreen.group1Colour) = colour;
    // The screen counts its groups from 0 and the buttons from 1, so group 0 belongs to
    // groupColour1. Any group other than 0 goes to the second colour.
    for (auto& slot : slotButtons)
    {
        (group == 0 ? slot.groupColour1 : slot.groupColour2) = colour;
        slot.repaint();
    }
    waveformScreen.repaint();
}

void ZelnEditor::toggleSlotMute (int slot)
{
    // The button's mark already holds the new state; it is passed on as it stands, not flipped
    // here. The slot must be a valid index, as it is not tested.
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_muted"), slotButtons[(size_t) slot].muted);
}

void ZelnEditor::toggleSlotAnchor (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_anchored"), slotButtons[(size_t) slot].anchored);
}

// A reversed macro continues from the values the magnet has now: its anchored grabs are measured afresh
// by the side that moves each macro.
void ZelnEditor::toggleSlotReverse (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_reversed"), slotButtons[(size_t) slot].reversed);
    for (auto& macro : processor.magMacros)
    {
        auto& grab = macro.grab;
        const int index = grab.findSlot (slot);
        // Only a grab that has started has an anchor to measure again. Macros that do not hold
        // this magnet are passed over.
        if (index < 0 || ! grab.slots[index].started.load() || macro.magnetParamBase == nullptr)
            continue;
        // The re-anchoring reads the parameter's value, so without a parameter no request is made.
        // For a macro run by the tick, runMagnetMacros carries it out before its next step.
        if (processor.apvts.getParameter (macro.magnetParamBase + juce::String (slot)) != nullptr)
            grab.requestReanchor (index);
    }
}

void ZelnEditor::toggleSlotPark (int slot)
{
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (slot, "_parked"), slotButtons[(size_t) slot].parked);
}

void ZelnEditor::setSlotGroup (int slot, int group)
{
    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "CLUSTER_SET mag=" + juce::String (slot) + " group=" + juce::String (group));
    // The group travels as a plain number, and the number itself is not checked here.
    ParameterWrites::plain (processor.apvts, magnetSwitchId (slot, "_cluster"), (float) group);
}

// A copy only lands on a free slot; it becomes the selected magnet.
void ZelnEditor::copySlotMagnet (int fromSlot, int toSlot)
{
    if (fromSlot < 0 || fromSlot >= numMagnets || toSlot < 0 || toSlot >= numMagnets || fromSlot == toSlot)
        return;
    const auto exists = [this] (int m) { return MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), m); };
    // The source must exist and the target must be free, so a copy never overwrites a magnet.
    if (! exists (fromSlot) || exists (toSlot))
        return;

    auto& record = processor.magnets[(size_t) toSlot];
    // Has to come before copyMagnetSettings, which reads flags, polarity and size from the
    // target's record.
    MagnetRecords::copyRecord (processor.magnets[(size_t) fromSlot], record);
    copyMagnetSettings (fromSlot, toSlot);

    // Existence is switched on once record, parameters and mappings are complete. The position
    // comes from the copied record, so the copy lies exactly on the original.
    ParameterWrites::onOff (processor.apvts, magnetSwitchId (toSlot, "_exists"), true);
    ParameterWrites::plain (processor.apvts, magnetSwitchId (toSlot, "_posX"), record.x.load());
    ParameterWrites::plain (processor.apvts, magnetSwitchId (toSlot, "_posY"), record.y.load());

    selectMagnet (toSlot);
    updateMagnetKnobVisibility();
    waveformScreen.repaint();
}

void ZelnEditor::showSlotDropLabel (int slot)
{
    // An index outside the slots, such as -1, is the way to hide the marker.
    if (slot < 0 || slot >= numMagnets)
    {
        slotDropMarker.setVisible (false);
        return;
    }
    slotDropMarker.setBounds (slotButtons[(size_t) slot].getBounds());
    slotDropMarker.setVisible (true);
    // Brought above the slot button without taking the keyboard focus.
    slotDropMarker.toFront (false);
}
void ZelnEditor::showMacroFxTypeMenu()
{
    // Help takes the place of the menu here too. No item is ticked, because the choice is for all
    // magnets and they may have different types.
    if (KnobController::showHelp ("FX Type", macroFxTypeButton.infoText, &macroFxTypeButton))
        return;
    ::showFxTypeMenu (*this, macroFxTypeButton, -1, &ZelnEditor::handleMacroFxTypeMenuResult);
}

void ZelnEditor::handleMacroFxTypeMenuResult (int result)
{
    const int type = fxTypeOfResult (result);
    // A closed menu ends here, before a magnet or a caption is changed.
    if (type < 0)
        return;
    // Empty slots keep their type; only placed magnets get the chosen one.
    for (int m = 0; m < numMagnets; ++m)
        if (MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), m))
            ParameterWrites::plain (processor.apvts, magnetSwitchId (m, "_distortType"), (float) type);
    const auto caption = MagnetFxTypes::caption (type);
    macroFxTypeButton.setButtonText (caption);
    fxTypeButton.setButtonText (caption);
}

void ZelnEditor::toggleAction()
{
    InfoModeToggle::writeOnOff (processor.apvts, actionButton, "Action", actionButton.infoText, "actionEnabled");
}

void ZelnEditor::togglePause()
{
    InfoModeToggle::writeOnOff (processor.apvts, pauseButton, "Pause", pauseButton.infoText, "magnetsPaused");
}
// The three switches that follow need no more than the common write; the vertical open switch has
// its own method because it also moves magnets.
void ZelnEditor::toggleAllSpeedLR() { writeTravelOfAllMagnets (speedLRButton, "_speedLR"); }
void ZelnEditor::toggleAllSpeedDU() { writeTravelOfAllMagnets (speedDUButton, "_speedDU"); }
void ZelnEditor::toggleAllOpenLR() { writeTravelOfAllMagnets (openLRButton, "_openLR"); }

// Every placed magnet keeps its place, its travel included, in the changed vertical range, as
// with the selected magnet's toggle. A magnet whose own switch already stood so has no changed
// range, and is left where it is.
void ZelnEditor::toggleAllOpenDU()
{
    const bool on = globalTravelGroup.getButton (openDUButton)->getToggleState();
    std::array<bool, numMagnets> switched {};
    // Recorded before the common write, which changes these very parameters; afterwards no
    // difference would be left to find. Turned on with magnet 0 off and magnet 1 already on, only
    // magnet 0 is noted.
    for (int m = 0; m < numMagnets; ++m)
        switched[(size_t) m] = ParameterWrites::isOn (processor.apvts, magnetSwitchId (m, "_openDU")) != on;
    // If the write did not take place, the ranges have not changed and no magnet may be moved.
    if (! writeTravelOfAllMagnets (openDUButton, "_openDU"))
        return;
    for (int m = 0; m < numMagnets; ++m)
        if (switched[(size_t) m] && MagnetRecords::magnetExists (&processor.apvts, processor.magnets.data(), m))
            remapMagnetForOpenDU (m, on);
}
