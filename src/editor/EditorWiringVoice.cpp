/*
 * Wires the waveform screen, the presets, the shape selector, the Octave stepper and the knobs for
 * output, view, sub, global scaling and filters. Most knobs are rows in constant tables that
 * applyAll goes through, while controls with special behaviour are set up by hand in between. The
 * screen reports magnet gestures through callbacks, and the editor's methods act on them. Help
 * texts for controls bound elsewhere are also given here, so those controls depend on this method
 * for their explanation.
 */
#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "editor/WaveformScreenWiring.h"
#include "processor/PluginProcessor.h"

namespace
{
using E = ZelnEditor;
using KnobBindings::help;
namespace H = HelpTexts;

constexpr juce::uint32 stepperGreen = 0xFF008916;
// Seven positions, with 0 in the middle. The stepper takes its range from these two values.
constexpr int minOctave = -3, maxOctave = 3;


// The first column points to a member of the editor class, not to a knob, so the tables can be
// constants and work for whichever editor is passed to applyAll.
const KnobBinding outputKnobs[] {
    { &E::pitchKnob, "Pitch", "pitch", 0, true, false, H::pitch },
    { &E::volumeKnob, "Volume", "gain", 0, false, false, H::volume },
};

// Captions and IDs are independent: "Phase" is bound to "phaseGlobal" and "Noise" to "noiseLayer".
// A caption can be reworded freely, but a changed ID would bind the knob to another parameter or
// to none.
const KnobBinding viewKnobs[] {
    { &E::zoomYKnob, "Zoom Y", "zoomY", 0, true, false, H::zoomY },
    { &E::zoomXKnob, "Zoom X", "zoomX", 0, true, false, H::zoomX },
    { &E::warpXKnob, "Warp X", "warpX", 0, true, false, H::warpX },
    { &E::centerXKnob, "Center X", "centerX", 0, true, false, H::centerX },
    { &E::centerYKnob, "Center Y", "centerY", 0, true, false, H::centerY },
    { &E::straightMKnob, "Straight M", "straighten", 6, true, false, H::straightM },
    { &E::phaseKnob, "Phase", "phaseGlobal", 0, true, false, H::phase },
    { &E::noiseKnob, "Noise", "noiseLayer", 0, true, false, H::noise },
};

// The SubBlend caption belongs to "sub2Mix", not to "subMix", which is the Sub knob's parameter.
const KnobBinding subKnobs[] {
    { &E::subKnob, "Sub", "subMix", 0, false, false, H::sub },
    { &E::subBlendKnob, "SubBlend", "sub2Mix", 0, false, false, H::subBlend },
    { &E::subSourceKnob, "SubSource", "subSource", 0, false, false, H::subSource },
};

// Several IDs here are easily confused: "magSp" is the global magnet speed, while "magSpeed0"
// belongs to magnet 0. Likewise "allSpeedDepth" is a parameter of its own beside "allSpeed" and
// "allDepth".
const KnobBinding globalScaleKnobs[] {
    { &E::lfoSpeedKnob, "LFO Speed", "lfoSpeedScale", 0, true, false, H::lfoSpeed },
    { &E::lfoDepthKnob, "LFO Depth", "lfoDepthScale", 0, true, false, H::lfoDepth },
    { &E::magSpeedKnob, "Mag Speed", "magSp", 0, true, false, H::magSpeed },
    { &E::envSpeedKnob, "ENV Speed", "envSpeedScale", 0, true, false, H::envSpeed },
    { &E::envDepthKnob, "ENV Depth", "envDepthScale", 0, true, false, H::envDepth },
    { &E::allSpeedKnob, "All Speed", "allSpeed", 0, true, false, H::allSpeed },
    { &E::allDepthKnob, "All Depth", "allDepth", 0, true, false, H::allDepth },
    { &E::allKnob, "All", "allSpeedDepth", 0, true, false, H::all },
};

const KnobBinding filterKnobs[] {
    { &E::filterCutoffKnob, "Cutoff", "filterCutoff", 5, false, false, H::filterCutoff },
    { &E::filterResoKnob, "Resonance", "filterReso", 6, false, false, H::filterResonance },
    { &E::filterDriveKnob, "Drive", "filterDrive", 7, false, false, H::filterDrive },
    { &E::filterMorphKnob, "LP/BP/HP", "filterMorph", 0, false, false, H::filterMorph },
    { &E::filterSlopeKnob, "Slope", "filterSlope", 1, false, false, H::filterSlope },
    { &E::filterVowelKnob, "Vowel", "filterVowel", 0, false, false, H::filterVowel },
    { &E::filterFormantKnob, "Formant", "filterFormantShift", 0, true, false, H::filterFormant },
    { &E::filterDryWetKnob, "Dry/Wet", "filterDryWet", 2, false, false, H::filterDryWet },
};

// Resonance and Dry/Wet are captions in the filter table too; the "pf" at the start of the ID
// keeps the pre-filter's parameters apart from the filter's.
const KnobBinding preFilterKnobs[] {
    { &E::pfCycleSkipKnob, "Cycle Skip", "pfCycleSkip", 3, true, false, H::cycleSkip },
    { &E::pfCurvatureKnob, "Curvature", "pfCurvature", 4, false, false, H::curvature },
    { &E::pfCutoffKnob, "Prefilter", "pfCutoff", 5, true, false, H::preFilterCutoff },
    { &E::pfResoKnob, "Resonance", "pfReso", 6, false, false, H::preFilterResonance },
    { &E::pfDryWetKnob, "Dry/Wet", "pfDryWet", 7, false, false, H::preFilterDryWet },
};

void setStepperColour (DisplayButton& stepper, juce::Colour c)
{
    // The value and the strip get the same colour, followed by one repaint for both.
    stepper.valueColour = c;
    stepper.stripColour = c;
    stepper.repaint();
}

// The help texts this block gives controls that other areas wire: the voice layers,
// the first two envelope and LFO strips, the magnet macros and the magnet column.
void assignOtherHelpTexts (ZelnEditor& e)
{
    // Pointers to the knobs are stored, so the loop below writes to the editor's own controls and
    // not to copies.
    const std::pair<KnobController*, const char*> layerKnobs[] {
        { &e.pan12Knob, H::pan12 },         { &e.pan12DetuneKnob, H::pan12Detune }, { &e.panSplitKnob, H::panSplit },
        { &e.splitDetuneKnob, H::splitDetune }, { &e.oct2UpKnob, H::oct2Up },        { &e.oct2DetuneKnob, H::oct2Detune },
    };
    for (const auto& [knob, text] : layerKnobs)
        knob->infoText = help (text);

    for (auto* strip : { &e.env1Strip, &e.env2Strip })
    {
        strip->attackKnob.infoText = help (H::envAttack);
        strip->decayKnob.infoText = help (H::envDecay);
        strip->sustainKnob.infoText = help (H::envSustain);
        strip->releaseKnob.infoText = help (H::envRelease);
        strip->depthKnob.infoText = help (H::envDepthKnob);
    }

    // The LFO strips are in an array, unlike the two named envelope strips; this reaches entries 0
    // and 1 only.
    for (int i = 0; i < 2; ++i)
    {
        auto& strip = e.lfoStrips[(size_t) i];
        strip.speedKnob.infoText = help (H::lfoSpeedKnob);
        strip.depthKnob.infoText = help (H::lfoDepthKnob);
        strip.phaseKnob.infoText = help (H::lfoPhaseKnob);
        strip.expKnob.infoText = help (H::lfoExpKnob);
        strip.display.infoText = help (H::lfoAssign);
    }

    // In the order of ZelnEditor::MagnetProperty.
    const char* const macroTexts[ZelnEditor::numMagnetProperties] {
        // Position alone ties a text to its macro. A list that is too short still compiles, with
        // null pointers at its end, so a new magnet property needs its text added here at the
        // matching place.
        H::macroForce, H::macroSpeed, H::macroUpDown, H::macroLeftRight, H::macroSize,  H::macroPolarity, H::macroShape,
        H::macroResolution, H::macroPhase, H::macroUnfold, H::macroBend, H::macroDelay, H::macroFeedback, H::macroFx,
    };
    for (int p = 0; p < ZelnEditor::numMagnetProperties; ++p)
        e.magnetMacros[(size_t) p].knob.infoText = help (macroTexts[p]);

    e.magCenterKnob.infoText = help (H::centerM);
    e.actionButton.infoText = help (H::actionButton);
    e.pauseButton.infoText = help (H::pauseButton);
}
} // namespace

// The oscillator, voice and filter controls: the waveform screen's data and callbacks,
// the preset strip, the shape selector, the output, transform, sub-oscillator, global
// speed and depth, filter and pre-filter knobs, Octave, Voices and unison, Auto Zoom,
// Flip Pan and the mono group.
void ZelnEditor::wireOscillatorVoiceAndFilter()
{
    auto& apvts = processor.apvts;
    // A shorthand for reading stored values. It holds apvts by reference and is used only within
    // this call, not kept in a callback.
    const auto raw = [&apvts] (const char* id) { return ParameterWrites::raw (apvts, id); };

    // The screen starts on magnet 0, the selected magnet.
    auto& s = waveformScreen;
    wireScreenToProcessor (s, processor);
    s.infoText = help (H::waveformScreen);

    // From here on the screen reports what the user did, and the editor carries out the rest, such
    // as resetting a spawned magnet or copying the settings of a duplicated one. The magnet or
    // track number comes from the screen, so the lambdas capture nothing but the editor.
    s.onRecordingStopped = [this] (int track) { refreshRecButton (track); };
    s.onFlickSpeed = [this] (float speed) { applyFlickSpeed (speed); };
    s.onMagnetSpawned = [this] (int magnet) { resetSpawnedMagnet (magnet); };
    s.onMagnetDuplicated = [this] (int from, int to) { copyMagnetSettings (from, to); };
    s.onMagnetSelected = [this] (int magnet) { selectMagnetFromScreen (magnet); };
    s.onMagnetDragEnd = [this] (int magnet) { releaseMagnetGrabs (magnet); };
    s.onMagnetDeleted = [this] (int magnet) { handleMagnetDeleted (magnet); };
    s.onPositionAssigned = [this] (int magnet) { endPositionAssign (magnet); };

    addToGrid ({ &compactPresets }, true);
    compactPresets.init (&processor, this);

    // The voices refill their tables from "oscShape" at the next block: nothing here
    // writes a table the audio thread may be reading.
    oscShapeSelector.shape = (int) raw ("oscShape");
    oscShapeSelector.repaint();
    oscShapeSelector.onShapeChanged = [this] (WaveformSelector::Shape shape) { applyOscShape (shape); };
    oscShapeSelector.infoText = help (H::shapeSelector);
    addToGrid ({ &oscShapeSelector }, true);

    KnobBindings::applyAll (*this, outputKnobs);

    octaveButton.setRange (minOctave, maxOctave, 0);
    setStepperColour (octaveButton, juce::Colour (stepperGreen));
    octaveButton.onValueChange = [this] { writeOctaveShift(); };
    octaveButton.formatValue = [this] (int value) { return formatOctave (value); };
    // These four lines connect the stepper to the modulation router. The target slot is looked up
    // by "octaveShift", the same ID its value is read from, so a mapping and the stepper concern
    // one parameter.
    octaveButton.assign.router = &processor.router;
    octaveButton.assign.targetSlot = KnobBindings::targetSlot (processor.paramCache, "octaveShift");
    octaveButton.assign.onSetNormalised = [this] (float n) { setOctaveFromNormalised (n); };
    // The three arguments are dropped, because octaveMappingChanged takes none.
    octaveButton.assign.onMappingChanged = [this] (int, int, bool) { octaveMappingChanged(); };
    // Rounded, not truncated, so a float just short of its step still lands on it: 1.9999 gives 2
    // and -0.9999 gives -1, where a cast alone would give 1 and 0.
    octaveButton.setValue ((int) std::round (raw ("octaveShift")), false);
    octaveButton.infoText = help (H::octave);
    addToGrid ({ &octaveButton }, true);


    KnobBindings::applyAll (*this, viewKnobs);

    // No initial state is set here; wireSettingsAndSaveLoad reads it from "autoZoomEnabled".
    autoZoomButton.setClickingTogglesState (true);
    autoZoomButton.onClick = [this] { toggleAutoZoom(); };
    autoZoomButton.infoText = help (H::autoZoom);
    addToGrid ({ &autoZoomButton }, true);
    // This is set regardless of the Auto Zoom state.
    processor.fullDisplayMode = true;

    KnobBindings::applyAll (*this, subKnobs);

    // Flip Pan is not in a binding table: its range of 0 to 1 is given here, and a change goes
    // through applyFlipPan.
    flipPanKnob.setRange (0.0, 1.0, 0.0);
    flipPanKnob.onValueChange = [this] { applyFlipPan(); };
    flipPanKnob.infoText = help (H::flipPan);
    addToGrid ({ &flipPanKnob }, false);

    KnobBindings::applyAll (*this, globalScaleKnobs);
    // This sets help texts only; values, ranges and callbacks of those controls stay as they are.
    assignOtherHelpTexts (*this);


    // Filter and pre-filter are separate tables for separate knobs, so a row added to one does not
    // affect the other.
    KnobBindings::applyAll (*this, filterKnobs);
    KnobBindings::applyAll (*this, preFilterKnobs);
}
