/*
 * Runs the step sequencers' part of the editor: knobs, a step display, a row of four buttons and
 * an assign arrow for each, picked by one index. Wiring sends user actions to ZelnEditor methods,
 * which hand them back to this module; it writes the parameter and updates the buttons to match.
 * The opposite way, syncButtons reads the parameters and passes them to the show methods. Step
 * values take a second road, straight into the engine's cells, which the display points at and
 * tick watches for repainting.
 */
#include "editor/modules/StepSeqModule.h"

#include "editor/KnobSync.h"
#include "editor/ModuleCaptions.h"
#include "editor/ModuleHelpTexts.h"
#include "editor/ParameterWrites.h"
#include "editor/StepSeqParameters.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace StepSeqConstants
{
constexpr int palette = 5;
constexpr int numSteps = StepSeqEngine::maxSteps;
constexpr float stepRestValue = StepSeqEngine::defaultStepValue;
constexpr float swingStep = 0.001f;         // a smaller change of the swing is not repainted

// Note-sync menu: id 1 is "Off", ids 2.. the note values in their table order.
constexpr int noteSyncOffId = 1;
// With N note values the ids run from 1 to N + 1, which makes this count the highest valid menu
// result too.
constexpr int numNoteSyncItems = 1 + ModuleCaptions::numNoteValues;
// Beats are divided by this to make the normalised value: 4 beats are stored as 0.25, and 16 beats
// fill the range.
constexpr float noteSyncRangeBeats = 16.0f;

// What a despawn writes, beside the sixteen steps.
struct Reset
{
    // A reference to the id list of one parameter across the sequencers, so one row serves
    // whichever instance goes; the lists must outlive the table.
    const StepSeqParameters::Ids& ids;
    float value;
};
const Reset resets[] {
    { StepSeqParameters::speedIds, 0.5f },     { StepSeqParameters::depthIds, 1.0f },
    { StepSeqParameters::swingIds, 0.0f },     { StepSeqParameters::smoothIds, 0.0f },
    { StepSeqParameters::retrigIds, 0.0f },    { StepSeqParameters::perNoteIds, 0.0f },
    { StepSeqParameters::noteSyncIds, 0.0f },  { StepSeqParameters::stepCountIds, 16.0f },
};

void setBoxAndText (SlotButton& button, juce::uint32 box, juce::uint32 text)
{
    button.bgColour = juce::Colour (box);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (box));
    ZelnEditor::showButtonTextColour (button, juce::Colour (text));
}

// A pop-up menu under a button whose result reaches the editor only while it is open.
void showMenu (ZelnEditor& editor, juce::PopupMenu menu, juce::Component& target,
               std::function<void (ZelnEditor&, int)> apply)
{
    // showMenuAsync returns at once and the result comes later, so apply is copied into the
    // callback. A menu dismissed without a choice reports 0, which both apply methods refuse
    // because their ids start at 1.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (editor),
                        [safe = juce::Component::SafePointer<ZelnEditor> (&editor), apply] (int result)
                        {
                            if (auto* e = safe.getComponent())
                                apply (*e, result);
                        });
}
} // namespace StepSeqConstants
} // namespace

namespace SSC = StepSeqConstants;

// Speed and Depth keep their arcs when a source goes away; every knob shows its live modulation.
StepSeqModule::StepSeqModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    using namespace StepSeqParameters;
    for (size_t k = 0; k < (size_t) numSequencers; ++k)
    {
        // The keys count from 1 while the arrays count from 0: k = 0 gives ss1Speed, ss1Depth,
        // ss1Swing and ss1Smooth.
        const auto key = [k] (const char* tail) { return "ss" + juce::String ((int) k + 1) + tail; };
        moduleKnobs.push_back ({ &speedKnobs[k], speedIds[k], key ("Speed"), false });
        moduleKnobs.push_back ({ &depthKnobs[k], depthIds[k], key ("Depth"), false });
        moduleKnobs.push_back ({ &swingKnobs[k], swingIds[k], key ("Swing") });
        moduleKnobs.push_back ({ &smoothKnobs[k], smoothIds[k], key ("Smooth") });
    }
}

void StepSeqModule::wire()
{
    for (int i = 0; i < numSequencers; ++i)
        wireSequencer (i);
    // Comes after the wiring, which gives the buttons neutral looks; this lays the parameters'
    // real state over them.
    syncFromParameters();
}

void StepSeqModule::wireSequencer (int i)
{
    using namespace StepSeqParameters;
    const auto k = (size_t) i;
    auto& display = displays[k];
    auto& arrow = arrows[k];
    auto& speed = speedKnobs[k];
    auto& depth = depthKnobs[k];
    auto& swing = swingKnobs[k];
    auto& smooth = smoothKnobs[k];
    auto& row = buttons[k];

    editor.processor.router.setSourceColour (ZelnEditor::firstStepSeqSource + i, juce::Colour (ModuleCaptions::stepSeqTeal));
    ZelnEditor::showArrowColour (arrow, juce::Colour (ModuleCaptions::stepSeqTeal));
    arrow.onColourChanged = [this, i] (juce::Colour c) { editor.setStepSeqSourceColour (i, c); };
    arrow.onClick = [this, i] { editor.toggleStepSeqAssign (i); };

    // The display points at the engine's own cells, with no copy between, so a step set in the
    // engine needs just a repaint to be seen. The cells belong to the processor's engine, not to
    // the display.
    display.steps = editor.processor.stepSeqEngines[k].stepValueCells();
    display.onStepChanged = [this, i] (int step, float value) { editor.writeStepValue (i, step, value); };

    speed.knob.name = "Speed";
    depth.knob.name = "Depth";
    swing.knob.name = "Swing";
    smooth.knob.name = "Smooth";
    editor.bindKnobToParameter (speed, speedIds[k], SSC::palette);
    editor.bindKnobToParameter (depth, depthIds[k], SSC::palette);
    ZelnEditor::makeBipolar (depth);

    speed.infoText = ModuleHelp::stepSeqSpeed;
    depth.infoText = ModuleHelp::stepSeqDepth;
    display.infoText = ModuleHelp::stepSeqDisplay;
    arrow.infoText = ModuleHelp::stepSeqArrow;
    for (auto* c : std::initializer_list<juce::Component*> { &display, &arrow, &row })
        editor.grid.addAndMakeVisible (c);

    // The toggles flip themselves: their box colour shows the state, with no grey toggled-on fill over it.
    for (auto* button : { &row.retrigButton, &row.perNoteButton })
    {
        button->setClickingTogglesState (false);
        button->setToggleState (false, juce::dontSendNotification);
        SSC::setBoxAndText (*button, ModuleCaptions::buttonBox, ModuleCaptions::stepSeqTeal);
    }
    const auto flip = [] (SlotButton& b) { b.setToggleState (! b.getToggleState(), juce::dontSendNotification); };
    // The flip must come before the editor call: retrigToggled and perNoteToggled read the
    // button's state as the new value. From off, a click flips to on, and on is what gets written.
    row.retrigButton.onClick = [this, i, flip] { flip (buttons[(size_t) i].retrigButton); editor.toggleStepSeqRetrig (i); };
    row.perNoteButton.onClick = [this, i, flip] { flip (buttons[(size_t) i].perNoteButton); editor.toggleStepSeqPerNote (i); };
    row.perNoteButton.setVisible (true);
    row.retrigButton.infoText = ModuleHelp::stepSeqRetrig;
    row.perNoteButton.infoText = juce::String::fromUTF8 (ModuleHelp::stepSeqPerNote);

    editor.bindKnobToParameter (swing, swingIds[k], SSC::palette);
    ZelnEditor::makeBipolar (swing);
    swing.infoText = ModuleHelp::stepSeqSwing;
    editor.bindKnobToParameter (smooth, smoothIds[k], SSC::palette);
    smooth.infoText = ModuleHelp::stepSeqSmooth;

    row.noteSyncButton.infoText = ModuleHelp::stepSeqNoteSync;
    row.stepCountButton.infoText = ModuleHelp::stepSeqStepCount;
    row.noteSyncButton.setButtonText (ModuleCaptions::noteSymbol());
    for (auto* button : { &row.noteSyncButton, &row.stepCountButton })
        SSC::setBoxAndText (*button, ModuleCaptions::buttonBox, ModuleCaptions::stepSeqTeal);
    row.noteSyncButton.onClick = [this, i] { editor.showStepSeqNoteSyncMenu (i); };
    row.stepCountButton.onClick = [this, i] { editor.showStepSeqStepCountMenu (i); };

    const auto group = "StepSeq" + juce::String (i + 1);
    // The arrow calls no colour-changed callback after the group's, so the group saves the theme itself.
    const auto recolourGroup = [this, i] (juce::Colour c)
    {
        editor.colourStepSeq (i, c);
        editor.saveColoursToDisk();
    };
    display.colourGroup = group;
    display.onGroupColour = recolourGroup;
    for (auto* knob : { &speed, &depth, &swing, &smooth })
    {
        knob->colourGroup = group;
        knob->onGroupColour = recolourGroup;
    }
    row.colourGroup = group;
    row.onGroupColour = recolourGroup;
    arrow.colourGroup = group;
    arrow.onGroupColour = recolourGroup;

    // Wiring ends with the whole sequencer hidden, although some parts were added visible; tick
    // passes over a display that is not visible.
    for (auto* c : std::initializer_list<juce::Component*> { &swing, &smooth, &display, &arrow, &speed, &depth, &row })
        c->setVisible (false);
}

ModuleParts StepSeqModule::parts (int instance)
{
    if (! juce::isPositiveAndBelow (instance, numSequencers))
        return {};
    const auto k = (size_t) instance;
    ModuleParts m = ModuleParts::row ({ &buttons[k], &speedKnobs[k], &swingKnobs[k], &smoothKnobs[k], &depthKnobs[k] });
    // Each position is worked out from m.count at the moment of the call, so the order of these
    // two adds is part of the layout.
    m.add (&displays[k], m.count, 4);
    m.add (&arrows[k], m.count + 3);
    return m;
}

juce::String StepSeqModule::presenceId (int instance) const
{
    // Here the first instance has no number and the rest use the zero-based index: 0 gives
    // stepSeqSpawned, 1 gives stepSeq1Spawned. The ss keys and the colour groups count from 1
    // instead.
    return instance == 0 ? juce::String ("stepSeqSpawned") : "stepSeq" + juce::String (instance) + "Spawned";
}

void StepSeqModule::spawned (int instance)
{
    const auto k = (size_t) instance;
    auto& apvts = editor.processor.apvts;
    using namespace StepSeqParameters;
    // The parameters may have changed while the sequencer was hidden, so knobs and buttons are
    // read afresh.
    syncKnobFromAPVTS (speedKnobs[k], apvts, speedIds[k]);
    syncKnobFromAPVTS (depthKnobs[k], apvts, depthIds[k]);
    syncKnobFromAPVTS (swingKnobs[k], apvts, swingIds[k]);
    syncKnobFromAPVTS (smoothKnobs[k], apvts, smoothIds[k]);
    syncButtons (instance);
}

// The engine's steps are set directly too: it reads them on the audio thread, not the parameters.
void StepSeqModule::despawned (int instance)
{
    const auto k = (size_t) instance;
    // Parameters, engine cells and display are reset one after another; the buttons are not
    // touched directly, since spawned reads them from the parameters again.
    for (const auto& reset : SSC::resets)
        editor.setParameterToValue (reset.ids[k], reset.value);
    // Ids join the zero-based sequencer and step, as in stepVal0_15 for the last of sixteen steps
    // of the first sequencer.
    for (int step = 0; step < SSC::numSteps; ++step)
        editor.setParameterToValue ("stepVal" + juce::String (instance) + "_" + juce::String (step), SSC::stepRestValue);

    auto& engine = editor.processor.stepSeqEngines[k];
    for (int step = 0; step < SSC::numSteps; ++step)
        engine.setStepValue (step, SSC::stepRestValue);
    // The display keeps its own step count, apart from the parameter, so it needs resetting as
    // well.
    displays[k].stepCount = SSC::numSteps;
    displays[k].repaint();
}

void StepSeqModule::installThemeSaves (const std::function<void()>& save)
{
    RackModule::installThemeSaves (save);
    for (size_t k = 0; k < (size_t) numSequencers; ++k)
    {
        buttons[k].onColourChanged = save;
        displays[k].onColourChanged = save;
    }
}

void StepSeqModule::syncFromParameters()
{
    for (int i = 0; i < numSequencers; ++i)
        syncButtons (i);
}

// A row whose buttons no longer show its parameters is shown afresh.
void StepSeqModule::followHostChanges()
{
    auto& apvts = editor.processor.apvts;
    for (int i = 0; i < numSequencers; ++i)
    {
        using namespace StepSeqParameters;
        const auto k = (size_t) i;
        const auto& row = buttons[k];
        const bool perNote = ParameterWrites::isOn (apvts, perNoteIds[k]);
        const auto noteSync = ModuleCaptions::noteSync (ParameterWrites::raw (apvts, noteSyncIds[k]), perNote);
        const auto stepCount = ModuleCaptions::stepCount (ParameterWrites::raw (apvts, stepCountIds[k]));
        // Shown captions are compared, not raw values, so a parameter change that leaves the
        // caption text as it was causes no refresh. One mismatch refreshes the whole row, as its
        // looks depend on each other.
        if (row.retrigButton.getToggleState() != ParameterWrites::isOn (apvts, retrigIds[k])
            || row.perNoteButton.getToggleState() != perNote || row.noteSyncButton.getButtonText() != noteSync.caption
            || row.stepCountButton.getButtonText() != stepCount.caption)
            syncButtons (i);
    }
}

void StepSeqModule::tick (bool)
{
    for (int i = 0; i < numSequencers; ++i)
    {
        auto& display = displays[(size_t) i];
        if (! display.isVisible())
            continue;
        const int step = editor.processor.stepSeqEngines[(size_t) i].getCurrentStep();
        // Without a cache entry the display's own swing is used, which makes the difference below
        // 0 and swingMoved false.
        const auto* entry = editor.processor.paramCache.getEntry (StepSeqParameters::swingIds[(size_t) i]);
        const float swing = entry != nullptr ? entry->value.load() : display.swing;
        // Measured against the swing last shown, not last read, so slow drift adds up: from
        // 0.2000, a swing of 0.2006 differs by 0.0006 and is passed over, then 0.2012 differs by
        // 0.0012 and is shown.
        const bool swingMoved = std::abs (swing - display.swing) > SSC::swingStep;
        // Called before the test, not inside it: the && chain would skip the call whenever the
        // step or swing had already moved, and the remembered values would go stale.
        const bool valuesMoved = takeStepValues (i);
        if (step == display.currentStep && ! swingMoved && ! valuesMoved)
            continue;
        display.currentStep = step;
        if (swingMoved)
            display.swing = swing;
        display.repaint();
    }
}

// The host's step values reach the cells through the blocks, which the display never hears of.
bool StepSeqModule::takeStepValues (int sequencer)
{
    const auto& display = displays[(size_t) sequencer];
    if (display.steps == nullptr)
        return false;
    auto& last = lastStepValues[(size_t) sequencer];
    bool moved = false;
    // Just the steps on display are compared, so a change beyond the step count causes no repaint.
    for (int k = 0; k < StepSeqDisplay::shownSteps (display.stepCount); ++k)
    {
        // Loaded once, so the value compared is the value remembered even if another thread stores
        // to the cell in between.
        const float value = display.steps[k].load();
        // The loop has no early exit: after the first difference the rest must still be
        // remembered, or the next pass would report them as new.
        moved = moved || value != last[(size_t) k];
        last[(size_t) k] = value;
    }
    return moved;
}

void StepSeqModule::stopAssignIndicators()
{
    for (auto& arrow : arrows)
        arrow.setArmed (false);
}

void StepSeqModule::showSourceColours()
{
    const auto& router = editor.processor.router;
    for (int i = 0; i < numSequencers; ++i)
        ZelnEditor::showArrowColour (arrows[(size_t) i], router.getSourceColour (ZelnEditor::firstStepSeqSource + i));
}

// The engine reads its step cells on the audio thread: the value goes there through the
// cell's whole store, as the step display's own edit does, and to the host as the parameter.
void StepSeqModule::writeStepValue (int sequencer, int step, float value)
{
    if (step < 0 || step >= SSC::numSteps)
        return;
    editor.processor.stepSeqEngines[(size_t) sequencer].setStepValue (step, value);
    ParameterWrites::normalised (editor.processor.apvts, "stepVal" + juce::String (sequencer) + "_" + juce::String (step),
                                 value, displays[(size_t) sequencer].gesture);
}

void StepSeqModule::retrigToggled (int sequencer)
{
    // The click has already flipped the button, so its state is the wanted value; showRetrig then
    // colours the box and shows or hides the per-note button.
    const bool on = buttons[(size_t) sequencer].retrigButton.getToggleState();
    ParameterWrites::onOff (editor.processor.apvts, StepSeqParameters::retrigIds[(size_t) sequencer], on);
    showRetrig (sequencer, on);
}

void StepSeqModule::perNoteToggled (int sequencer)
{
    const bool on = buttons[(size_t) sequencer].perNoteButton.getToggleState();
    ParameterWrites::onOff (editor.processor.apvts, StepSeqParameters::perNoteIds[(size_t) sequencer], on);
    showPerNote (sequencer, on);
}

void StepSeqModule::showNoteSyncMenu (int sequencer)
{
    juce::PopupMenu menu;
    menu.addItem (SSC::noteSyncOffId, "Off");
    // The first note value gets id 2, since id 1 is Off; applyNoteSyncResult takes the same 2 away
    // again to find its table index.
    for (int v = 0; v < ModuleCaptions::numNoteValues; ++v)
        menu.addItem (SSC::noteSyncOffId + 1 + v, ModuleCaptions::noteValues[(size_t) v].label);
    SSC::showMenu (editor, menu, buttons[(size_t) sequencer].noteSyncButton,
                   [sequencer] (ZelnEditor& e, int r) { e.applyNoteSyncResult (sequencer, r); });
}

void StepSeqModule::showStepCountMenu (int sequencer)
{
    juce::PopupMenu menu;
    // Id and step count are the same number, so the result needs no conversion, and 0 stays free
    // for a dismissed menu.
    for (int n = 1; n <= ModuleCaptions::maxSteps; ++n)
        menu.addItem (n, juce::String (n));
    SSC::showMenu (editor, menu, buttons[(size_t) sequencer].stepCountButton,
                   [sequencer] (ZelnEditor& e, int r) { e.applyStepCountResult (sequencer, r); });
}

void StepSeqModule::applyNoteSyncResult (int sequencer, int result)
{
    if (! juce::isPositiveAndBelow (sequencer, numSequencers) || result < SSC::noteSyncOffId || result > SSC::numNoteSyncItems)
        return;
    // Off is 0 beats; result 2 picks noteValues[0] and result 3 picks noteValues[1]. A value of 1
    // beat is then written as 1 / 16 = 0.0625.
    const double beats = result == SSC::noteSyncOffId ? 0.0 : ModuleCaptions::noteValues[(size_t) (result - 2)].beats;
    ParameterWrites::normalised (editor.processor.apvts, StepSeqParameters::noteSyncIds[(size_t) sequencer],
                                 (float) beats / SSC::noteSyncRangeBeats);
    showNoteSync (sequencer, beats);
}

void StepSeqModule::applyStepCountResult (int sequencer, int result)
{
    if (! juce::isPositiveAndBelow (sequencer, numSequencers) || result < 1 || result > ModuleCaptions::maxSteps)
        return;
    const auto k = (size_t) sequencer;
    displays[k].stepCount = result;
    buttons[k].stepCountButton.setButtonText ("*" + juce::String (result));
    // Written as a plain value, so 12 steps go out as 12, unlike the note sync, which is
    // normalised first.
    ParameterWrites::plain (editor.processor.apvts, StepSeqParameters::stepCountIds[k], (float) result);
    displays[k].repaint();
}

void StepSeqModule::syncButtons (int sequencer)
{
    if (! juce::isPositiveAndBelow (sequencer, numSequencers))
        return;
    const auto k = (size_t) sequencer;
    auto& apvts = editor.processor.apvts;
    // Order matters: showNoteSync reads the per-note button that showPerNote has just set, and it
    // has the last word on the Speed knob's enabling and alpha.
    showRetrig (sequencer, ParameterWrites::isOn (apvts, StepSeqParameters::retrigIds[k]));
    showPerNote (sequencer, ParameterWrites::isOn (apvts, StepSeqParameters::perNoteIds[k]));
    showNoteSync (sequencer, ParameterWrites::raw (apvts, StepSeqParameters::noteSyncIds[k]));
    showStepCount (sequencer, ParameterWrites::raw (apvts, StepSeqParameters::stepCountIds[k]));
    displays[k].repaint();
}

// Changes the look and writes nothing to disk itself; the group callback made in wireSequencer
// saves after calling this.
void StepSeqModule::recolour (int sequencer, juce::Colour colour)
{
    const auto k = (size_t) sequencer;
    auto& display = displays[k];
    display.barColour = colour;
    display.currentColour = colour.brighter (StepSeqDisplay::highlightBrightening);
    display.repaint();
    for (auto* knob : { &speedKnobs[k], &depthKnobs[k], &swingKnobs[k], &smoothKnobs[k] })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
    auto& row = buttons[k];
    for (auto* button : { &row.retrigButton, &row.perNoteButton, &row.noteSyncButton, &row.stepCountButton })
        ZelnEditor::showButtonTextColour (*button, colour);
    ZelnEditor::showArrowColour (arrows[k], colour);
}

void StepSeqModule::showRetrig (int sequencer, bool on)
{
    auto& row = buttons[(size_t) sequencer];
    row.retrigButton.setToggleState (on, juce::dontSendNotification);
    // The box only: the text keeps the colour the user chose for the row.
    const juce::Colour box (on ? ModuleCaptions::retrigOn : ModuleCaptions::buttonBox);
    row.retrigButton.bgColour = box;
    row.retrigButton.setColour (juce::TextButton::buttonColourId, box);
    row.retrigButton.repaint();
    // Per-note is on offer only while retrig is on. A child's visibility change does not make JUCE
    // call resized on the parent, so the row is laid out again by hand.
    row.perNoteButton.setVisible (on);
    row.resized();
}

void StepSeqModule::showPerNote (int sequencer, bool on)
{
    auto& button = buttons[(size_t) sequencer].perNoteButton;
    button.setToggleState (on, juce::dontSendNotification);
    button.bgColour = on ? juce::Colour (ModuleCaptions::stepSeqTeal).withAlpha (ModuleCaptions::litAlpha)
                         : juce::Colour (ModuleCaptions::buttonBox);
    button.repaint();

    // Note sync, when on, owns the Speed knob's look.
    auto& speed = speedKnobs[(size_t) sequencer];
    // showNoteSync disables the knob when note sync owns it, so an enabled knob means its alpha is
    // free to set here.
    if (speed.isEnabled())
        speed.setAlpha (on ? ModuleCaptions::perNoteSpeedAlpha : 1.0f);
}

void StepSeqModule::showNoteSync (int sequencer, double beats)
{
    const auto k = (size_t) sequencer;
    auto& button = buttons[k].noteSyncButton;
    const auto look = ModuleCaptions::noteSync (beats, buttons[k].perNoteButton.getToggleState());
    button.setButtonText (look.caption);
    button.bgColour = look.buttonColour;
    button.repaint();
    speedKnobs[k].setEnabled (look.speedEnabled);
    speedKnobs[k].setAlpha (look.speedAlpha);
}

void StepSeqModule::showStepCount (int sequencer, double value)
{
    const auto k = (size_t) sequencer;
    // The caption comes from the helper that followHostChanges compares against; a text made
    // differently would count as a mismatch at each check.
    const auto look = ModuleCaptions::stepCount (value);
    displays[k].stepCount = look.steps;
    buttons[k].stepCountButton.setButtonText (look.caption);
}

//==============================================================================
void ZelnEditor::setStepSeqSourceColour (int sequencer, juce::Colour colour)
{
    // Sequencers take consecutive source numbers from firstStepSeqSource, so index 2 is that
    // number plus 2.
    storeSourceColour (firstStepSeqSource + sequencer, colour);
}

void ZelnEditor::toggleStepSeqAssign (int sequencer)
{
    toggleArmedSource (firstStepSeqSource + sequencer, &modules.get<StepSeqModule>().arrows[(size_t) sequencer]);
}

// From here down the editor methods just find the module and pass the call on, closing the loop
// that the wired callbacks and menu results start.
void ZelnEditor::writeStepValue (int s, int step, float value) { modules.get<StepSeqModule>().writeStepValue (s, step, value); }
void ZelnEditor::toggleStepSeqRetrig (int sequencer)       { modules.get<StepSeqModule>().retrigToggled (sequencer); }
void ZelnEditor::toggleStepSeqPerNote (int sequencer)      { modules.get<StepSeqModule>().perNoteToggled (sequencer); }
void ZelnEditor::showStepSeqNoteSyncMenu (int sequencer)   { modules.get<StepSeqModule>().showNoteSyncMenu (sequencer); }
void ZelnEditor::showStepSeqStepCountMenu (int sequencer)  { modules.get<StepSeqModule>().showStepCountMenu (sequencer); }
void ZelnEditor::applyNoteSyncResult (int s, int result)   { modules.get<StepSeqModule>().applyNoteSyncResult (s, result); }
void ZelnEditor::applyStepCountResult (int s, int result)  { modules.get<StepSeqModule>().applyStepCountResult (s, result); }
void ZelnEditor::syncStepSeqButtons (int sequencer)        { modules.get<StepSeqModule>().syncButtons (sequencer); }
void ZelnEditor::colourStepSeq (int sequencer, juce::Colour c)    { modules.get<StepSeqModule>().recolour (sequencer, c); }
