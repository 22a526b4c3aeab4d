/*
 * Wires the panel that edits the selected magnet, and the slot buttons that choose, create and
 * change magnets. Two constant tables, one for knobs and one for travel toggles, are matched to
 * the controls by index, and the rest is bound by hand. The callbacks only forward to editor
 * methods, with a slot or group number where one is needed. The wiring ends by marking slot 0 as
 * selected and updating the knobs' visibility, so the panel starts in a consistent state.
 */
#include "controls/ControlFont.h"
#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "processor/PluginProcessor.h"

namespace
{
using KnobBindings::help;
namespace H = HelpTexts;

constexpr juce::uint32 plusText = 0xFF42A5F5;
constexpr juce::uint32 minusText = 0xFFEF5350;
constexpr juce::uint32 dropLabelText = 0xFFFFFFFF;
// The leading 0xCC is the alpha, 204 of 255 or 80 percent, so the slot under the label still shows
// through.
constexpr juce::uint32 dropLabelFill = 0xCC0A0A1E;
constexpr float dropLabelFontHeight = 28.0f;

// Bound to magnet 0, the magnet selected at start; in the order of ZelnEditor::MagnetProperty.
const KnobBinding selectedMagnetKnobs[ZelnEditor::numMagnetProperties] {
    { nullptr, "Force", "magForce0", 0, true, false, H::magnetForce },
    { nullptr, "Speed", "magSpeed0", 4, true, false, H::magnetSpeed },
    { nullptr, "Down/Up", "magUpDown0", 4, true, false, H::magnetDownUp },
    { nullptr, "Left/Right", "magLeftRight0", 4, true, false, H::magnetLeftRight },
    { nullptr, "Size", "magSize0", 0, false, false, H::magnetSize },
    { nullptr, "Polarity", "magPolarity0", 0, true, false, H::magnetPolarity },
    { nullptr, "Shape", "magShape0", 0, true, false, H::magnetShape },
    { nullptr, "Resolution", "magResolution0", 0, true, false, H::magnetResolution },
    { nullptr, "Phase", "magPhase0", 0, true, false, H::magnetPhase },
    { nullptr, "Unfold", "magUnfold0", 0, true, false, H::magnetUnfold },
    { nullptr, "Bend", "magBend0", 0, true, false, H::magnetBend },
    { nullptr, "Delay", "magDelay0", 4, true, false, H::magnetDelay },
    { nullptr, "Feedback", "magFeedback0", 4, true, false, H::magnetFeedback },
    { nullptr, "FX", "magFx0", 0, true, false, H::magnetFx },
};

// The travel toggles, in the group's button order.
struct TravelToggle
{
    const char* help;
    // A pointer to a member function, so the table can be constant and is joined to an editor only
    // when the button is clicked.
    void (ZelnEditor::*onClick)();
    bool initiallyOn;
};

// The wiring loop uses the button's number as the row number, so the travel group may not have
// more buttons than this table has rows.
const TravelToggle travelToggles[] {
    { H::speedLR, &ZelnEditor::toggleSpeedLR, true },
    { H::speedDU, &ZelnEditor::toggleSpeedDU, false },
    { H::openLR, &ZelnEditor::toggleOpenLR, false },
    { H::openDU, &ZelnEditor::toggleOpenDU, false },
};

void setTextColour (SlotButton& button, juce::Colour c)
{
    // The colour and the flag that puts it to use are set together; a colour alone would leave the
    // flag as it was.
    button.textColour = c;
    button.useTextColour = true;
    button.repaint();
}
} // namespace

// The magnet panel: the selected magnet's knobs, its FX type and travel toggles,
// the magnet "+" and "-" buttons, the eight slot buttons and their drop label.
void ZelnEditor::wireMagnetPanel()
{
    // p selects both the knob and its row, so the table must follow the enum. A swapped pair would
    // still compile, but would put one property's parameter on another property's knob.
    for (int p = 0; p < numMagnetProperties; ++p)
        KnobBindings::apply (*this, magnetKnobs[(size_t) p], selectedMagnetKnobs[p]);
    // Assigned after the loop, so these handlers remain in place whatever callbacks the bindings
    // set. Speed gets a reset handler; the two travel directions get one for value changes.
    magnetKnobs[speed].onReset = [this] { resetMagnetTravel(); };
    magnetKnobs[downUp].onValueChange = [this] { writeMagnetUpDown(); };
    magnetKnobs[leftRight].onValueChange = [this] { writeMagnetLeftRight(); };

    fxTypeButton.infoText = help (H::fxType);
    fxTypeButton.onClick = [this] { showFxTypeMenu(); };
    addToGrid ({ &fxTypeButton }, true);

    for (int i = 0; i < travelGroup.getNumButtons(); ++i)
    {
        auto* button = travelGroup.getButton (i);
        const auto& toggle = travelToggles[i];
        button->setClickingTogglesState (true);
        // Only the row that starts on is set, and silently, so toggleSpeedLR does not run while
        // the panel is being built.
        if (toggle.initiallyOn)
            button->setToggleState (true, juce::dontSendNotification);
        button->infoText = help (toggle.help);
        // The member pointer is copied into the lambda, which then needs nothing from the loop.
        // JUCE flips the toggle before it calls onClick, so the handler finds the new state on the
        // button.
        button->onClick = [this, handler = toggle.onClick] { (this->*handler)(); };
    }
    addToGrid ({ &travelGroup }, true);

    setTextColour (plusMagnetButton, juce::Colour (plusText));
    plusMagnetButton.onClick = [this] { addPlusMagnet(); };
    addToGrid ({ &plusMagnetButton }, true);
    plusMagnetButton.infoText = help (H::plusMagnet);

    setTextColour (minusMagnetButton, juce::Colour (minusText));
    minusMagnetButton.onClick = [this] { addMinusMagnet(); };
    addToGrid ({ &minusMagnetButton }, true);
    minusMagnetButton.infoText = help (H::minusMagnet);

    for (int n = 0; n < numMagnets; ++n)
    {
        auto& slot = slotButtons[(size_t) n];
        slot.infoText = help (H::slotOccupied);
        slot.emptyInfoText = help (H::slotEmpty);
        // The handlers that capture n act on this slot.
        slot.onEmptyClick = [this, n] { spawnMagnetInSlot (n); };
        slot.onSelect = [this, n] { selectSlotMagnet (n); };
        slot.onShiftSelect = [this, n] { toggleSlotMultiSelect (n); };
        slot.onDelete = [this, n] { deleteSlotMagnet (n); };
        // Here the button passes the slot itself, and all is handed on unchanged, so n is not
        // captured.
        slot.onPolarityColours = [this] (int s, juce::Colour low, juce::Colour high, bool all)
        { setSlotPolarityColours (s, low, high, all); };
        // A group colour concerns a group rather than one slot, so the group number is the only
        // index passed.
        slot.onGroupColour = [this] (int group, juce::Colour c) { setSlotGroupColour (group, c); };
        slot.onMuteToggled = [this, n] { toggleSlotMute (n); };
        slot.onAnchorToggled = [this, n] { toggleSlotAnchor (n); };
        slot.onReverseToggled = [this, n] { toggleSlotReverse (n); };
        slot.onParkToggled = [this, n] { toggleSlotPark (n); };
        slot.onGroupChanged = [this, n] (int group) { setSlotGroup (n, group); };
        // A drag involves two slots: from is the source of the copy and to is the slot it lands
        // on.
        slot.onDragCopy = [this] (int from, int to) { copySlotMagnet (from, to); };
        slot.onDragHover = [this] (int hovered) { showSlotDropLabel (hovered); };
        addToGrid ({ &slot }, true);
    }

    slotDropMarker.setText ("+", juce::dontSendNotification);
    slotDropMarker.setJustificationType (juce::Justification::centred);
    slotDropMarker.setColour (juce::Label::textColourId, juce::Colour (dropLabelText));
    slotDropMarker.setColour (juce::Label::backgroundColourId, juce::Colour (dropLabelFill));
    slotDropMarker.setFont (ControlFont::plain (dropLabelFontHeight));
    // The label lies over the slots during a drag. Taking no mouse events, for itself or its
    // children, it leaves them to the button beneath.
    slotDropMarker.setInterceptsMouseClicks (false, false);
    addToGrid ({ &slotDropMarker }, false);

    // Magnet 0 is the selected magnet, whether it exists or not.
    auto& first = slotButtons[0];
    // The flag is set directly instead of through onSelect, so selectSlotMagnet does not run here.
    // A slot that is already marked needs no repaint.
    if (! first.selected)
    {
        first.selected = true;
        first.repaint();
    }
    updateMagnetKnobVisibility();
}
