/*
 * Wires the step sequencers and the looper, and shows their parameter state on the buttons.
 * wireStepSeq and wireLooper set callbacks, help texts and provisional looks;
 * applyLooperAndStepSeqStates then replaces those looks with the stored values and must run after
 * them. The showStepSeq methods change only what is seen and write no parameter. Three of them are
 * linked: Retrig decides whether Per Note is visible, and Per Note and note sync both affect the
 * Speed knob's look.
 */
#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "editor/ModuleCaptions.h"
#include "editor/ModuleHelpTexts.h"
#include "editor/StepSeqParameters.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int stepSeqPalette = 5;
constexpr int scrubPalette = 0;

void setButtonColours (SlotButton& button, juce::uint32 box, juce::uint32 text)
{
    // The box colour is kept in two places, the button's own field and JUCE's colour table. Both
    // get the same value, so either way of painting shows the same box.
    button.bgColour = juce::Colour (box);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (box));
    ZelnEditor::showButtonTextColour (button, juce::Colour (text));
}
} // namespace

// The step sequencers, the motion recorders and the looper, all modules and so hidden.
void ZelnEditor::wireStepSeqsAndLooper()
{
    for (int i = 0; i < numStepSeqs; ++i)
        wireStepSeq (i);
    wireLooper();
}

// Connects one sequencer's display, arrow, four knobs and button row. The index is zero-based and
// unchecked, so it must be below numStepSeqs; it also selects the parameter IDs and the modulation
// source.
void ZelnEditor::wireStepSeq (int i)
{
    using namespace StepSeqParameters;
    const auto k = (size_t) i;
    const int source = firstStepSeqSource + i;
    auto& display = stepSeqDisplays[k];
    auto& arrow = stepSeqArrows[k];
    auto& speed = stepSeqSpeedKnobs[k];
    auto& depth = stepSeqDepthKnobs[k];
    auto& swing = stepSeqSwingKnobs[k];
    auto& smooth = stepSeqSmoothKnobs[k];
    auto& row = stepSeqButtons[k];

    // Router and arrow start from the same teal, so the arrow matches the source that it assigns.
    processor.router.setSourceColour (source, juce::Colour (ModuleCaptions::stepSeqTeal));
    showArrowColour (arrow, juce::Colour (ModuleCaptions::stepSeqTeal));
    arrow.onColourChanged = [this, i] (juce::Colour c) { setStepSeqSourceColour (i, c); };
    arrow.onClick = [this, i] { toggleStepSeqAssign (i); };

    // Step values come from this sequencer's own engine. An edited step leaves through
    // writeStepValue, together with the sequencer's index.
    display.steps = processor.stepSeqEngines[k].stepValueCells();
    display.onStepChanged = [this, i] (int step, float value) { writeStepValue (i, step, value); };

    speed.knob.name = "Speed";
    depth.knob.name = "Depth";
    swing.knob.name = "Swing";
    smooth.knob.name = "Smooth";
    bindKnobToParameter (speed, speedIds[k], stepSeqPalette);
    bindKnobToParameter (depth, depthIds[k], stepSeqPalette);
    // Of the four knobs, only Depth and Swing are made bipolar; Speed and Smooth stay as bound.
    makeBipolar (depth);

    speed.infoText = ModuleHelp::stepSeqSpeed;
    depth.infoText = ModuleHelp::stepSeqDepth;
    display.infoText = ModuleHelp::stepSeqDisplay;
    arrow.infoText = ModuleHelp::stepSeqArrow;
    addToGrid ({ &display, &arrow, &row }, true);

    // The toggles flip themselves: their box colour shows the state, with no grey toggled-on fill over it.
    for (auto* button : { &row.retrigButton, &row.perNoteButton })
    {
        button->setClickingTogglesState (false);
        button->setToggleState (false, juce::dontSendNotification);
        setButtonColours (*button, ModuleCaptions::buttonBox, ModuleCaptions::stepSeqTeal);
    }
    // With click toggling off, JUCE leaves the state alone, so flip changes it first and the
    // handler after it finds the new state. The change must be silent, because a notified one
    // would call onClick again from within onClick.
    const auto flip = [] (SlotButton& b) { b.setToggleState (! b.getToggleState(), juce::dontSendNotification); };
    row.retrigButton.onClick = [this, i, flip] { flip (stepSeqButtons[(size_t) i].retrigButton); toggleStepSeqRetrig (i); };
    row.perNoteButton.onClick = [this, i, flip] { flip (stepSeqButtons[(size_t) i].perNoteButton); toggleStepSeqPerNote (i); };
    // Per Note starts visible within its row; showStepSeqRetrig later shows or hides it with the
    // Retrig state.
    row.perNoteButton.setVisible (true);
    row.retrigButton.infoText = ModuleHelp::stepSeqRetrig;
    // This text is decoded as UTF-8, because the plain juce::String constructor expects ASCII
    // characters only.
    row.perNoteButton.infoText = juce::String::fromUTF8 (ModuleHelp::stepSeqPerNote);

    bindKnobToParameter (swing, swingIds[k], stepSeqPalette);
    makeBipolar (swing);
    swing.infoText = ModuleHelp::stepSeqSwing;
    bindKnobToParameter (smooth, smoothIds[k], stepSeqPalette);
    smooth.infoText = ModuleHelp::stepSeqSmooth;

    row.noteSyncButton.infoText = ModuleHelp::stepSeqNoteSync;
    row.stepCountButton.infoText = ModuleHelp::stepSeqStepCount;
    row.noteSyncButton.setButtonText (ModuleCaptions::noteSymbol());
    for (auto* button : { &row.noteSyncButton, &row.stepCountButton })
        setButtonColours (*button, ModuleCaptions::buttonBox, ModuleCaptions::stepSeqTeal);
    // These two buttons open menus and hold no on/off state, so they need no flip.
    row.noteSyncButton.onClick = [this, i] { showStepSeqNoteSyncMenu (i); };
    row.stepCountButton.onClick = [this, i] { showStepSeqStepCountMenu (i); };

    // Group names count from 1: index 0 becomes "StepSeq1".
    const auto group = "StepSeq" + juce::String (i + 1);
    // The group recolours the arrow, not the source. The arrow calls no colour-changed callback
    // after the group's, so the group saves the theme itself.
    const auto recolour = [this, i] (juce::Colour c)
    {
        colourStepSeq (i, c);
        saveColoursToDisk();
    };
    // The display, the knobs, the row and the arrow share one group name and one handler, so
    // recolouring from any of them reaches the whole sequencer. A new control of the sequencer
    // needs both as well.
    display.colourGroup = group;
    display.onGroupColour = recolour;
    for (auto* knob : { &speed, &depth, &swing, &smooth })
    {
        knob->colourGroup = group;
        knob->onGroupColour = recolour;
    }
    row.colourGroup = group;
    row.onGroupColour = recolour;
    arrow.colourGroup = group;
    arrow.onGroupColour = recolour;

    // This comes last, so whatever visibility the grid and binding calls gave, the sequencer ends
    // hidden. The list names juce::Component* because the elements have different types and none
    // could be deduced.
    for (auto* c : std::initializer_list<juce::Component*> { &swing, &smooth, &display, &arrow, &speed, &depth, &row })
        c->setVisible (false);
}

void ZelnEditor::wireLooper()
{
    // The control buttons sit in one array, and the MagnetLooper constants say which is which; the
    // references give them names for the rest of the method.
    auto& forward = looper.ctrlButtons[MagnetLooper::forwardButton];
    auto& backward = looper.ctrlButtons[MagnetLooper::backwardButton];
    auto& retrig = looper.ctrlButtons[MagnetLooper::retrigButton];
    auto& barLength = looper.ctrlButtons[MagnetLooper::barLengthButton];

    addToGrid ({ &looper.strip, &looper.cameraButton, &looper.capRecButton, &forward, &backward, &retrig, &barLength },
               false);

    // A reopened editor shows the part of the recording the last one showed.
    looper.strip.zoom = processor.looperStripZoom;
    looper.strip.viewCentre = processor.looperStripZoomCenter;

    looper.strip.infoText = ModuleHelp::looperStrip;
    looper.cameraButton.infoText = ModuleHelp::looperCamera;
    looper.capRecButton.infoText = ModuleHelp::looperCapture;
    forward.infoText = ModuleHelp::looperForward;
    backward.infoText = ModuleHelp::looperBackward;
    retrig.infoText = ModuleHelp::looperRetrig;
    barLength.infoText = ModuleHelp::looperBarLength;

    looper.cameraButton.onClick = [this] { looperResumeRecording(); };
    looper.capRecButton.onClick = [this] { looperCapture(); };
    forward.onClick = [this] { looperForward(); };
    backward.onClick = [this] { looperBackward(); };
    retrig.onClick = [this] { looperToggleRetrig(); };

    // A click opens the bar menu, so the button must not switch itself on. The caption "4" stands
    // until applyLooperAndStepSeqStates writes the one for the stored length.
    barLength.setClickingTogglesState (false);
    barLength.setButtonText ("4");
    barLength.onClick = [this] { showLooperBarMenu(); };

    // Forward is lit only provisionally; the stored direction and ping-pong values set both arrows
    // later.
    forward.setToggleState (true, juce::dontSendNotification);

    bindKnobToParameter (scrubKnob, "looperScrub", scrubPalette);
    scrubKnob.knob.name = "Scrub";
    scrubKnob.infoText = ModuleHelp::looperScrub;
    // The scrub knob is not in the grid call above, so it is hidden here by itself.
    scrubKnob.setVisible (false);
}

//==============================================================================
// Closing steps of the construction: the looper's and the step sequencers' buttons from their parameters.
void ZelnEditor::applyLooperAndStepSeqStates()
{
    // Reads a parameter's current value through its atomic. An unknown ID gives 0.0 instead of a
    // null dereference.
    auto raw = [this] (const char* id) -> double
    {
        const auto* value = processor.apvts.getRawParameterValue (id);
        return value != nullptr ? (double) value->load() : 0.0;
    };

    looper.ctrlButtons[MagnetLooper::retrigButton].setToggleState (ParameterWrites::isOn (processor.apvts, "looperNoteRetrig"),
                                                                    juce::dontSendNotification);
    // Both arrows follow from the two parameters together, so they are worked out in one call and
    // not one by one.
    const auto arrows = ModuleCaptions::looperArrows (raw ("looperPlayDirFwd"), raw ("looperPingPong"));
    looper.ctrlButtons[MagnetLooper::forwardButton].setToggleState (arrows.forward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::backwardButton].setToggleState (arrows.backward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::barLengthButton].setButtonText (ModuleCaptions::barLength (raw ("looperBarLength")));

    for (int i = 0; i < numStepSeqs; ++i)
        syncStepSeqButtons (i);
}

// Shows the Retrig state on the button and adapts the row to it. It runs silently, so it can
// follow a parameter change without triggering the click handler.
void ZelnEditor::showStepSeqRetrig (int sequencer, bool on)
{
    auto& row = stepSeqButtons[(size_t) sequencer];
    row.retrigButton.setToggleState (on, juce::dontSendNotification);
    // The box only: the text keeps the colour the user chose for the row.
    const juce::Colour box (on ? ModuleCaptions::retrigOn : ModuleCaptions::buttonBox);
    row.retrigButton.bgColour = box;
    row.retrigButton.setColour (juce::TextButton::buttonColourId, box);
    row.retrigButton.repaint();
    // Per Note appears only while Retrig is on. Changing a child's visibility does not lay out its
    // parent in JUCE, so resized is called to rearrange the row.
    row.perNoteButton.setVisible (on);
    row.resized();
}

void ZelnEditor::showStepSeqPerNote (int sequencer, bool on)
{
    auto& button = stepSeqButtons[(size_t) sequencer].perNoteButton;
    button.setToggleState (on, juce::dontSendNotification);
    button.bgColour = on ? juce::Colour (ModuleCaptions::stepSeqTeal).withAlpha (ModuleCaptions::litAlpha)
                         : juce::Colour (ModuleCaptions::buttonBox);
    button.repaint();

    // Note sync, when on, owns the Speed knob's look.
    auto& speed = stepSeqSpeedKnobs[(size_t) sequencer];
    // A disabled knob means that showStepSeqNoteSync has taken it over, and its alpha is left
    // alone. Otherwise Per Note dims it, and switching Per Note off brings it back to 1.
    if (speed.isEnabled())
        speed.setAlpha (on ? ModuleCaptions::perNoteSpeedAlpha : 1.0f);
}

void ZelnEditor::showStepSeqNoteSync (int sequencer, double beats)
{
    const auto k = (size_t) sequencer;
    auto& button = stepSeqButtons[k].noteSyncButton;
    // The look depends on the Per Note button as well as on the beats, so when both change,
    // showStepSeqPerNote must run first or this reads the old toggle state.
    const auto look = ModuleCaptions::noteSync (beats, stepSeqButtons[k].perNoteButton.getToggleState());
    button.setButtonText (look.caption);
    button.bgColour = look.buttonColour;
    button.repaint();
    // The enabled flag is also the signal that showStepSeqPerNote tests before it touches the
    // alpha.
    stepSeqSpeedKnobs[k].setEnabled (look.speedEnabled);
    stepSeqSpeedKnobs[k].setAlpha (look.speedAlpha);
}

void ZelnEditor::showStepSeqStepCount (int sequencer, double value)
{
    const auto k = (size_t) sequencer;
    // One conversion supplies both the number of steps drawn and the caption, so the two cannot
    // disagree.
    const auto look = ModuleCaptions::stepCount (value);
    stepSeqDisplays[k].stepCount = look.steps;
    stepSeqButtons[k].stepCountButton.setButtonText (look.caption);
}
