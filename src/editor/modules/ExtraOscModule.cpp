/*
 * Connects the extra oscillators' panels to their parameters. The four knobs of a panel go through
 * one table of member pointers, while shape and octave are written together by applyShape. In the
 * other direction, spawned() loads a whole panel, followHostChanges() keeps shape and octave
 * current, and the knobs follow their parameters through the editor. Two numberings meet here:
 * shape and octave ids count oscillators from 0, whereas the knob ids, captions and theme keys
 * count from 1.
 */
#include "editor/modules/ExtraOscModule.h"

#include "editor/KnobBindings.h"
#include "editor/KnobSync.h"
#include "editor/ParameterWrites.h"
#include "engine/ExtraOscNode.h"
#include "processor/PluginProcessor.h"

namespace
{
// The four modulatable knobs of an oscillator and their parameters' suffixes.
struct ExtraOscKnob
{
    // A pointer to member, not to a knob: osc.*knob picks that knob in whichever oscillator is at
    // hand, so one table serves them all.
    KnobController ExtraOsc::* knob;
    const char* parameterSuffix;
};

// Suffixes do not follow the member names: oscVolKnob drives "Blend" and fmKnob drives
// "MainVoice". Parameter ids are built from these suffixes, so they cannot be renamed freely.
constexpr ExtraOscKnob extraOscKnobs[] {
    { &ExtraOsc::oscVolKnob, "Blend" },
    { &ExtraOsc::detuneKnob, "Detune" },
    { &ExtraOsc::panKnob, "Pan" },
    { &ExtraOsc::fmKnob, "MainVoice" },
};

// The optional last number is added to the instance: instance 0 resets "eoShape0" but
// "extraOsc1Blend". "MainVol" is reset too, although it has no entry in the knob table.
constexpr ParameterReset extraOscResets[] {
    { "eoShape#", 0.0f },         { "eoOctave#", 0.0f },        { "extraOsc#Blend", 0.0f, 1 },
    { "extraOsc#Detune", 0.0f, 1 }, { "extraOsc#Pan", 0.0f, 1 }, { "extraOsc#MainVoice", 0.0f, 1 },
    { "extraOsc#MainVol", 0.0f, 1 },
};

// Takes the index from 0 and builds the id from 1: oscillator 0 with "Pan" gives "extraOsc1Pan".
juce::String extraOscParameter (int oscillator, const char* suffix)
{
    return "extraOsc" + juce::String (oscillator + 1) + suffix;
}
} // namespace

// The knobs are read by the restore and shown with their live modulation; their arcs are
// not rebuilt after a modulation source went away.
ExtraOscModule::ExtraOscModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    // The list keeps the addresses of the knobs, so the oscillators must stay where they are for
    // the module's lifetime. Theme keys look like "eo1Blend".
    for (int i = 0; i < numOscs; ++i)
        for (const auto& [member, suffix] : extraOscKnobs)
            moduleKnobs.push_back ({ &(oscs[(size_t) i].*member), extraOscParameter (i, suffix),
                                     "eo" + juce::String (i + 1) + suffix, false });
}

void ExtraOscModule::wire()
{
    auto& processor = editor.processor;
    for (int i = 0; i < numOscs; ++i)
    {
        auto& osc = oscs[(size_t) i];
        // The panel's Main Vol knob is neither shown nor placed.
        for (auto* c : std::initializer_list<juce::Component*> { &osc.shapeSelector, &osc.oscVolKnob, &osc.detuneKnob,
                                                                 &osc.panKnob, &osc.fmKnob, &osc.octaveButton })
        {
            editor.grid.addChildComponent (c);
            c->setVisible (false);
        }

        // Shape and octave share one handler, which reads both controls afresh; the shape passed
        // to the callback is therefore not needed.
        osc.shapeSelector.onShapeChanged = [this, i] (WaveformSelector::Shape) { editor.applyExtraOscShape (i); };
        osc.octaveButton.onValueChange = [this, i] { editor.applyExtraOscShape (i); };

        const auto group = "Extra Osc " + juce::String (i + 1);
        for (const auto& [member, suffix] : extraOscKnobs)
        {
            // A reference to the knob inside the oscillator, not to a loop variable, so the
            // callbacks that capture it stay valid after the loop.
            auto& knob = osc.*member;
            const auto id = extraOscParameter (i, suffix);
            // getParameter returns null for an unknown id. The knob's callback may still be
            // attached, because writeExtraOscKnob does nothing for a null parameter.
            auto* parameter = processor.apvts.getParameter (id);
            knob.onValueChange = [this, parameter, &knob] { editor.writeExtraOscKnob (parameter, knob); };
            // The knob holds the plain value; its writes normalise it.
            if (parameter != nullptr)
                editor.followParameter (knob, *parameter, KnobSync::Scale::proportion);
            knob.assign.router = &processor.router;
            knob.assign.targetSlot = KnobBindings::targetSlot (processor.paramCache, id);
            knob.assign.onMappingChanged = [this, &knob] (int, int, bool) { editor.extraOscMappingChanged (knob); };
            knob.colourGroup = group;
            knob.onGroupColour = [this, i] (juce::Colour c) { editor.setExtraOscGroupColour (i, c); };
        }
        osc.octaveButton.colourGroup = group;
        osc.octaveButton.onGroupColour = [this, i] (juce::Colour c) { editor.setExtraOscGroupColour (i, c); };
    }
}

ModuleParts ExtraOscModule::parts (int instance)
{
    if (! juce::isPositiveAndBelow (instance, numOscs))
        return {};
    auto& osc = oscs[(size_t) instance];
    return ModuleParts::row ({ &osc.shapeSelector, &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob,
                               &osc.octaveButton });
}

// The panel shows the stored shape and octave; the block loop hands them to the voices.
void ExtraOscModule::spawned (int instance)
{
    // The instance must be in range, since unlike parts() this method does not check it.
    auto& osc = oscs[(size_t) instance];
    auto& apvts = editor.processor.apvts;
    for (const auto& [member, suffix] : extraOscKnobs)
        syncKnobFromAPVTS (osc.*member, apvts, extraOscParameter (instance, suffix));

    // No + 1 here: "eoShape" and "eoOctave" count from 0, so instance 0 reads "eoShape0" while its
    // knobs above read "extraOsc1...".
    const auto n = juce::String (instance);
    // Raw parameter values are floats, so they are rounded rather than cut off: 1.999 must select
    // shape 2, not 1.
    const int shape = juce::roundToInt (ParameterWrites::raw (apvts, "eoShape" + n));
    const int octave = juce::roundToInt (ParameterWrites::raw (apvts, "eoOctave" + n));
    osc.shapeSelector.shape = (WaveformSelector::Shape) shape;
    osc.shapeSelector.repaint();
    osc.octaveButton.setValue (octave, false);
}

void ExtraOscModule::despawned (int instance)
{
    writeResets (extraOscResets, instance);
}

// Writes both parameters whichever control changed; the other one just gets the value its control
// shows. Both are passed in plain units, not normalised.
void ExtraOscModule::applyShape (int oscillator)
{
    if (! juce::isPositiveAndBelow (oscillator, numOscs))
        return;
    const auto& osc = oscs[(size_t) oscillator];
    const int shape = osc.shapeSelector.shape;
    const int octave = osc.octaveButton.getValue();
    const auto index = juce::String (oscillator);
    // Both writes share the octave stepper's gesture. It is fetched through the array again
    // because osc above is const.
    auto& drag = oscs[(size_t) oscillator].octaveButton.gesture;
    ParameterWrites::plain (editor.processor.apvts, "eoShape" + index, (float) shape, drag);
    ParameterWrites::plain (editor.processor.apvts, "eoOctave" + index, (float) octave, drag);
}

// The knobs take the colour on their strips only, the octave stepper on its value as well. The
// shape selector is not part of the colour group.
void ExtraOscModule::recolour (int oscillator, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (oscillator, numOscs))
        return;
    auto& osc = oscs[(size_t) oscillator];
    for (const auto& row : extraOscKnobs)
    {
        auto& knob = osc.*(row.knob);
        knob.knob.stripColour = colour;
        knob.knob.repaint();
    }
    osc.octaveButton.valueColour = osc.octaveButton.stripColour = colour;
    osc.octaveButton.repaint();
}

//==============================================================================
// The knobs and the stepper; the Main Vol knob, never shown, keeps no colour.
void ExtraOscModule::installThemeSaves (const std::function<void()>& save)
{
    // The base class is called for the knobs; the octave steppers are not in the knob list and get
    // their callback here.
    RackModule::installThemeSaves (save);
    for (auto& osc : oscs)
        osc.octaveButton.onColourChanged = save;
}

std::vector<std::pair<juce::String, DisplayButton*>> ExtraOscModule::themeButtonSteppers()
{
    std::vector<std::pair<juce::String, DisplayButton*>> list;
    // Keys count from 1, giving "eo1Oct" for the first oscillator, in line with the knobs' theme
    // keys.
    for (int i = 0; i < numOscs; ++i)
        list.emplace_back ("eo" + juce::String (i + 1) + "Oct", &oscs[(size_t) i].octaveButton);
    return list;
}

// The panels of as many oscillators as are spawned, from the first.
void ExtraOscModule::setNameStripHeight (int height)
{
    for (int i = 0; i < editor.rack.extraOscs.count && i < numOscs; ++i)
        oscs[(size_t) i].setNameStripHeight (height);
}

// Checks all oscillators, spawned or not, and touches a control only when its value differs, so an
// unchanged panel is not repainted. Nothing is written back to the parameters here. The knobs are
// absent because wire() has them follow their parameters.
void ExtraOscModule::followHostChanges()
{
    auto& apvts = editor.processor.apvts;
    for (int i = 0; i < numOscs; ++i)
    {
        auto& osc = oscs[(size_t) i];
        const auto n = juce::String (i);
        const int shape = juce::roundToInt (ParameterWrites::raw (apvts, "eoShape" + n));
        if (osc.shapeSelector.shape != shape)
        {
            osc.shapeSelector.shape = shape;
            osc.shapeSelector.repaint();
        }
        const int octave = juce::roundToInt (ParameterWrites::raw (apvts, "eoOctave" + n));
        if (osc.octaveButton.getValue() != octave)
            osc.octaveButton.setValue (octave, false);
    }
}

//==============================================================================
void ZelnEditor::applyExtraOscShape (int oscillator) { modules.get<ExtraOscModule>().applyShape (oscillator); }

// Needs no check of its own, as recolour() ignores an oscillator that is out of range.
void ZelnEditor::setExtraOscGroupColour (int oscillator, juce::Colour colour)
{
    modules.get<ExtraOscModule>().recolour (oscillator, colour);
}

void ZelnEditor::writeExtraOscKnob (juce::RangedAudioParameter* parameter, KnobController& knob)
{
    // The knob holds a plain value while the write takes 0 to 1: in a linear range of -50 to 50,
    // 25 becomes 0.75. The limit keeps a value outside the parameter's range from leaving 0 to 1.
    if (parameter != nullptr)
        knob.gesture.write (parameter, juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 ((float) knob.getValue())));
}

void ZelnEditor::extraOscMappingChanged (KnobController& knob)
{
    // A changed mapping ends assign mode, whether it was added or removed; then the knob's text
    // and face are refreshed.
    leaveAssignMode();
    knob.updateDisplay();
    knob.knob.repaint();
}
