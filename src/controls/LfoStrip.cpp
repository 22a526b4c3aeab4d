/*
 * Builds the controls of one LFO, wires them to each other and keeps the note-sync choice. The
 * constructor sets the knob ranges, styles the buttons and gives the preview pointers to the knob
 * values, so it follows them without callbacks. The retrigger button decides whether the per-voice
 * button shows, and the button block lays itself out from that visibility. A note value arrives
 * either from the menu, which updates the sync time and calls back, or from stored state, which
 * changes only what the button shows.
 */
#include "controls/LfoStrip.h"
#include "controls/ColourPicker.h"
#include "controls/OwnedMenu.h"

// The triplets keep the stored decimals, not exact thirds: stored states hold these.
const std::array<LfoStrip::NoteValue, LfoStrip::numNoteValues> LfoStrip::noteValues { {
    { "Off", 0.0 },      { "16B", 64.0 },     { "8 Bar", 32.0 },    { "4 Bar", 16.0 },    { "2 Bar", 8.0 },
    { "1 Bar", 4.0 },    { "1/1d", 6.0 },     { "1/1t", 2.66667 },  { "1/2", 2.0 },       { "1/2d", 3.0 },
    { "1/2t", 1.33333 }, { "1/4", 1.0 },      { "1/4d", 1.5 },      { "1/4t", 0.66667 },  { "1/8", 0.5 },
    { "1/8d", 0.75 },    { "1/8t", 0.33333 }, { "1/16", 0.25 },     { "1/16d", 0.375 },   { "1/16t", 0.16667 },
    { "1/32", 0.125 },   { "1/32d", 0.1875 }, { "1/32t", 0.08333 }, { "1/64", 0.0625 },   { "1/128", 0.03125 },
    { "1/256", 0.015625 }, { "1/512", 0.0078125 },
} };

namespace
{
struct KnobSpec { double minimum, maximum, defaultValue; };
// The preview maps this range linearly to its rate, so the default of 0.3 runs at about 3 cycles
// per second and 1 at 10.
constexpr KnobSpec speedRange { 0.0, 1.0, 0.3 };
constexpr KnobSpec fullSwingSpec { -1.0, 1.0, 0.0 };
// The value is added to the preview's phase as a fraction of a cycle, so the knob shifts the curve
// by up to half a cycle either way.
constexpr KnobSpec phaseSwing { -0.5, 0.5, 0.0 };

constexpr const char* retrigHelp = "Retrigger. When on, the LFO resets its phase on every note-on instead of running "
                                   "freely. Enables the P (per-voice) button.";
constexpr const char* perVoiceHelp = "Per Voice. Each voice gets its own independent LFO that resets on note-on. "
                                     "Without this, all voices share one global LFO.";
constexpr const char* noteSyncHelp = "Time signature. Syncs the LFO speed to the host BPM. Click to choose a note value "
                                     "(quarter, eighth, triplet, etc.). When active, the Speed knob is overridden by "
                                     "the BPM-synced rate.";

// A SlotButton paints from its own fields; the colour ids are kept in step for anyone reading them.
void setFill (SlotButton& b, juce::Colour c)
{
    b.setColour (juce::TextButton::buttonColourId, c);
    b.bgColour = c;
    b.repaint();
}

// With onStateToo false the colour id for the toggled-on state keeps its earlier value; the
// constructor styles the buttons that way, while a recolour sets both.
void setStripTextColour (SlotButton& b, juce::Colour c, bool onStateToo)
{
    b.setColour (juce::TextButton::textColourOffId, c);
    if (onStateToo)
        b.setColour (juce::TextButton::textColourOnId, c);
    b.textColour = c;
    b.useTextColour = true;
    b.repaint();
}

juce::String noteSymbolText()
{
    return juce::String::charToString (LfoStrip::noteSymbol);
}
} // namespace

//==============================================================================
LfoStrip::ButtonSlot::ButtonSlot()
{
    for (auto* b : { &retrigButton, &perVoiceButton, &noteSyncButton })
    {
        addAndMakeVisible (*b);
        // A right-click or ctrl-click on a button recolours the block; the button itself ignores it.
        b->ctrlClickIsRowPopup = true;
        // The buttons receive their own mouse events, so the block has to listen to them for its
        // mouseDown to see a right-click that lands on a button.
        b->addMouseListener (this, false);
    }
}

LfoStrip::ButtonSlot::~ButtonSlot()
{
    for (auto* b : { &retrigButton, &perVoiceButton, &noteSyncButton })
        b->removeMouseListener (this);
}

// A block of 60 by 40 at the origin with "P" showing gives R (1, 1, 28, 18), P (31, 1, 28, 18) and
// note sync (1, 21, 58, 18). Without "P", R widens to 58 and the second place is empty. Sizes are
// held at 0 or more, so a tiny block yields no negative ones.
std::array<juce::Rectangle<int>, 3> LfoStrip::ButtonSlot::placesFor (juce::Rectangle<int> bounds,
                                                                      bool perVoiceShown) noexcept
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto hh = std::min (h, h / 2);
    const auto hw = std::min (w, w / 2);
    const auto box = [] (int bx, int by, int bw, int bh)
    { return juce::Rectangle<int> (bx, by, std::max (bw, 0), std::max (bh, 0)); };

    const auto noteSync = box (x + 1, y + hh + 1, w - 2, h - hh - 2);
    if (perVoiceShown)
        return { box (x + 1, y + 1, hw - 2, hh - 2), box (x + 1 + hw, y + 1, w - 2 - hw, hh - 2), noteSync };
    return { box (x + 1, y + 1, w - 2, hh - 2), juce::Rectangle<int>(), noteSync };
}

void LfoStrip::ButtonSlot::resized()
{
    // The layout depends on whether "P" is visible, and JUCE does not call resized when a child is
    // shown or hidden. Code that changes the visibility must therefore call this itself
    // afterwards.
    const bool perVoiceShown = perVoiceButton.isVisible();
    const auto places = placesFor (getLocalBounds(), perVoiceShown);
    retrigButton.setBounds (places[0]);
    if (perVoiceShown)
        perVoiceButton.setBounds (places[1]);
    noteSyncButton.setBounds (places[2]);
}

void LfoStrip::ButtonSlot::applyColour (juce::Colour c)
{
    // "P" loses its separate text colour here: after a recolour the three buttons share one. The
    // callback comes last, when the new colour is already in place.
    for (auto* b : { &retrigButton, &perVoiceButton, &noteSyncButton })
        setStripTextColour (*b, c, true);
    repaint();
    if (onColourChanged)
        onColourChanged();
}

void LfoStrip::ButtonSlot::mouseDown (const juce::MouseEvent& e)
{
    // On Linux JUCE takes only the right button for a pop-up click; a ctrl-click is one too.
    const bool popupClick = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    // The click test comes first, so a plain press leaves here without asking for help and is left
    // to the button.
    if (! popupClick || SlotButton::pressShowsHelp (e))
        return;

    const auto own = ColourPicker::whileAlive (this, [] (ButtonSlot& s, juce::Colour c) { s.applyColour (c); });
    // The retrigger button's text colour stands for the whole block as the picker's current
    // colour.
    ColourPicker::showGroupOrPlain (*this, localAreaToGlobal (getLocalBounds()),
                                    retrigButton.findColour (juce::TextButton::textColourOffId),
                                    colourGroup.isNotEmpty() && onGroupColour != nullptr,
                                    ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<ButtonSlot>), own,
                                    own);
}

//==============================================================================
LfoStrip::LfoStrip (int index)
    : display (index)
{
    addAndMakeVisible (display);

    const std::array<std::pair<KnobController*, KnobSpec>, 4> knobs {
        { { &speedKnob, speedRange }, { &depthKnob, fullSwingSpec }, { &phaseKnob, phaseSwing }, { &expKnob, fullSwingSpec } }
    };
    for (const auto& [knob, range] : knobs)
    {
        knob->setRange (range.minimum, range.maximum, range.defaultValue);
        // Speed starts at 0; the other ranges run equally far to both sides of 0, so their faces
        // are set to bipolar.
        if (knob != &speedKnob)
        {
            knob->knob.bipolar = true;
            knob->knob.repaint();
        }
        addAndMakeVisible (*knob);
    }

    auto& r = buttons.retrigButton;
    setFill (r, juce::Colour (buttonBg));
    setStripTextColour (r, display.colour, false);
    r.setClickingTogglesState (true);
    // JUCE flips the toggle state before it calls onClick, so the state read here is the new one.
    // The visibility has to change before the layout that reads it.
    r.onClick = [this]
    {
        buttons.perVoiceButton.setVisible (buttons.retrigButton.getToggleState());
        buttons.resized();
    };
    r.infoText = retrigHelp;

    auto& p = buttons.perVoiceButton;
    setFill (p, juce::Colour (buttonBg));
    setStripTextColour (p, juce::Colour (perVoiceText), false);
    p.setClickingTogglesState (true);
    p.setVisible (false);
    p.infoText = perVoiceHelp;

    auto& sync = buttons.noteSyncButton;
    sync.setButtonText (noteSymbolText());
    setFill (sync, juce::Colour (buttonBg));
    setStripTextColour (sync, display.colour, false);
    // This button does not toggle; its look comes from showNoteSync, so a dismissed menu leaves it
    // as it was.
    sync.onClick = [this] { showNoteMenu(); };
    sync.infoText = noteSyncHelp;

    addAndMakeVisible (buttons);
    buttons.perVoiceButton.setVisible (r.getToggleState());
    buttons.resized();

    // The pointers lead into this strip's own knobs, and the preview reads them at its ticks and
    // paints. The live phase and output stay null here, so the preview runs by itself until they
    // are set.
    display.speedValue = speedKnob.valuePointer();
    display.depthValue = depthKnob.valuePointer();
    display.shapeValue = expKnob.valuePointer();
    display.phaseOffsetValue = phaseKnob.valuePointer();
}

LfoStrip::~LfoStrip() = default;

void LfoStrip::setNameStripHeight (int height)
{
    for (auto* knob : { &speedKnob, &depthKnob, &phaseKnob, &expKnob })
    {
        knob->knob.stripHeight = height;
        knob->knob.repaint();
    }
}

// The label is ignored while sync is off. The fill takes the preview's colour at the time of the
// call, so a later colour change needs another call to show here.
void LfoStrip::showNoteSync (const juce::String& label, bool synced)
{
    auto& sync = buttons.noteSyncButton;
    sync.setButtonText (synced ? label : noteSymbolText());
    setFill (sync, synced ? display.colour.withAlpha (syncedAlpha) : juce::Colour (buttonBg));
}

void LfoStrip::syncNoteSyncButton (double beats)
{
    shownBeats = beats;
    // Zero or less means off, and shownBeats keeps the number as it was passed.
    if (beats <= 0.0)
    {
        showNoteSync ({}, false);
        return;
    }

    // A length that matches no row, such as 5 beats, still shows as synced but with this label.
    // The tolerance lets an exact third match the stored 0.33333, and it is far smaller than the
    // closest gap between rows, about 0.0078, so at most one row fits.
    juce::String label ("?");
    // "Off" is no stored value: the search starts after it.
    for (size_t i = 1; i < noteValues.size(); ++i)
        if (std::abs (noteValues[i].beats - beats) < beatTolerance)
        {
            label = noteValues[i].label;
            break;
        }
    showNoteSync (label, true);
}

juce::PopupMenu LfoStrip::buildNoteMenu()
{
    juce::PopupMenu menu;
    for (int i = 0; i < numNoteValues; ++i)
        menu.addItem (i + 1, noteValues[(size_t) i].label);
    return menu;
}

void LfoStrip::showNoteMenu()
{
    showOwnedMenu (buildNoteMenu(), *this, buttons.noteSyncButton, menuWindow, &LfoStrip::applyNoteMenuResult);
}

void LfoStrip::applyNoteMenuResult (int result)
{
    // A dismissed menu gives 0 and stops here, which also keeps the index below within the table.
    if (result < 1 || result > numNoteValues)
        return;

    const auto& row = noteValues[(size_t) result - 1];
    const bool synced = row.beats > 0.0;
    // Id 12 is row 11, "1/4" with 1 beat, and gives 500; id 1 is "Off", gives 0 and still calls
    // back. The fields and the button are updated before the callback, so an owner that reads them
    // there finds the new choice.
    noteSyncTime = synced ? row.beats * syncTimePerBeat : 0.0;
    shownBeats = row.beats;
    showNoteSync (row.label, synced);
    if (onNoteSyncChosen)
        onNoteSyncChosen (noteSyncTime, row.beats);
}
