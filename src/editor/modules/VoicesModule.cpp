/*
 * Binds the unison controls to two different places. The voice count lives in the "unisonVoices"
 * parameter: a click on the stepper writes it through applyVoices(), and the syncs read it back
 * through showVoices(), which sets the stepper without writing. Detune and Spread go straight to
 * the synthesiser's atomics and are read from there again. The ZelnEditor functions at the end
 * only forward to the module.
 */
#include "editor/modules/VoicesModule.h"

#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace VoicesHelp
{
constexpr const char* voices = "Controls the maximum number of simultaneous voices. Click to cycle between voice counts.";
constexpr const char* detune = "Detune amount for unison voices. Higher values create a wider, thicker sound.";
constexpr const char* spread = "Stereo spread of unison voices across the stereo field.";
} // namespace VoicesHelp

constexpr juce::uint32 voicesStepperColour = 0xFF008916;
constexpr int fewestVoices = 1, mostVoices = 8;
constexpr int voicesToSpread = 2;       // below this the unison knobs have nothing to act on
} // namespace

// Detune and Spread follow the synthesiser, not a parameter: they take no part in the
// parameter syncs and show no modulation.
VoicesModule::VoicesModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    moduleKnobs = { { &detune, {}, "detune", false, false }, { &spread, {}, "spread", false, false } };
}

void VoicesModule::wire()
{
    auto& processor = editor.processor;
    const int count = (int) ParameterWrites::raw (processor.apvts, "unisonVoices");
    voices.setRange (fewestVoices, mostVoices, fewestVoices);
    voices.valueColour = juce::Colour (voicesStepperColour);
    voices.stripColour = juce::Colour (voicesStepperColour);
    voices.repaint();
    voices.setValue (count, false);
    // Attached only after the first value is in, so wiring the stepper cannot write the parameter
    // back.
    voices.onValueChange = [this] { applyVoices(); };
    showVoices (count);
    voices.infoText = KnobBindings::help (VoicesHelp::voices);
    editor.grid.addChildComponent (voices);

    detune.setRange (0.0, 1.0, 0.0);
    detune.setValue (processor.synth.unisonDetune.load(), false);
    detune.onValueChange = [this] { applyDetune(); };
    detune.infoText = KnobBindings::help (VoicesHelp::detune);
    spread.setRange (0.0, 1.0, 0.0);
    spread.setValue (processor.synth.unisonSpread.load(), false);
    spread.onValueChange = [this] { applySpread(); };
    spread.infoText = KnobBindings::help (VoicesHelp::spread);
    editor.grid.addChildComponent (detune);
    editor.grid.addChildComponent (spread);
}

ModuleParts VoicesModule::parts (int)
{
    return ModuleParts::row ({ &voices, &detune, &spread });
}

void VoicesModule::applyVoices()
{
    // The stepper has already changed when this runs, so its value is the new count.
    // voices.gesture goes along with the write, and showVoices() then updates the dimming at once,
    // without waiting for a sync.
    const int count = voices.getValue();
    ParameterWrites::plain (editor.processor.apvts, "unisonVoices", (float) count, voices.gesture);
    showVoices (count);
}

// No parameter stands between knob and synthesiser here, so the host's automation neither sees nor
// moves these two values.
void VoicesModule::applyDetune() { editor.processor.synth.unisonDetune = (float) detune.getValue(); }
void VoicesModule::applySpread() { editor.processor.synth.unisonSpread = (float) spread.getValue(); }

void VoicesModule::showVoices (int count)
{
    // Guards only the stepper. When applyVoices() calls, the stepper already holds the count, yet
    // the dimming below still has to run.
    if (voices.getValue() != count)
        voices.setValue (count, false);
    for (auto* knob : { &detune, &spread })
    {
        // A count of 1 is below voicesToSpread and dims both strips; from 2 to 8 they are not
        // dimmed.
        knob->knob.stripDimmed = count < voicesToSpread;
        knob->knob.repaint();
    }
}

//==============================================================================
void VoicesModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups)
{
    ZelnEditor::ColourGroup group;
    group.name = "Oscillator";
    group.members = { ZelnEditor::ColourGroupMember::of (detune), ZelnEditor::ColourGroupMember::of (spread),
                      ZelnEditor::ColourGroupMember::of (voices) };
    // The callback keeps this pointer, so the group must not be used after the module is gone.
    group.recolourWith = [this] (juce::Colour c) { recolour (c); };
    groups.push_back (std::move (group));
}

void VoicesModule::recolour (juce::Colour c)
{
    for (auto* knob : { &detune, &spread })
    {
        knob->knob.stripColour = c;
        knob->knob.repaint();
    }
    // The stepper has two coloured parts, strip and value; both take the group's colour so they
    // stay alike.
    voices.stripColour = c;
    voices.valueColour = c;
    voices.repaint();
}

void VoicesModule::installThemeSaves (const std::function<void()>& save)
{
    RackModule::installThemeSaves (save);
    // The stepper is not among moduleKnobs, so its save hook is set here by hand.
    voices.onColourChanged = save;
}

std::vector<std::pair<juce::String, DisplayButton*>> VoicesModule::themeSteppers()
{
    return { { "voices", &voices } };
}

void VoicesModule::setNameStripHeight (int height)
{
    voices.stripHeight = height;
    voices.repaint();
}

// The module shows the count the synthesiser plays and its detune and spread.
void VoicesModule::syncFromParameters()
{
    showVoices ((int) ParameterWrites::raw (editor.processor.apvts, "unisonVoices"));
    detune.setValue (editor.processor.synth.unisonDetune.load(), false);
    spread.setValue (editor.processor.synth.unisonSpread.load(), false);
}

void VoicesModule::followHostChanges()
{
    // Acts only on a changed count, which spares the repaints in showVoices(). Detune and Spread
    // are left out because no parameter holds them.
    if (const int count = (int) ParameterWrites::raw (editor.processor.apvts, "unisonVoices"); voices.getValue() != count)
        showVoices (count);
}

//==============================================================================
void ZelnEditor::applyUnisonVoices()                { modules.get<VoicesModule>().applyVoices(); }
void ZelnEditor::applyUnisonDetune()                { modules.get<VoicesModule>().applyDetune(); }
void ZelnEditor::applyUnisonSpread()                { modules.get<VoicesModule>().applySpread(); }
void ZelnEditor::colourOscillator (juce::Colour c)  { modules.get<VoicesModule>().recolour (c); }
