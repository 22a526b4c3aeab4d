/*
 * Runs the macro knob and its assign arrow, and holds the editor methods that forward to them. The
 * callbacks set in wire() call the editor, which looks this module up in its table and calls back
 * into it, so a turn of the knob goes from onValueChange through writeMacro() to writeValue() and
 * ends at the parameter. Values from modulation enter through setFromModulation(), which moves the
 * knob and writes the parameter itself. The knob stands for the parameter, while the arrow and the
 * router share the colour of one modulation source.
 */
#include "editor/modules/MacroModule.h"

#include "editor/ModuleHelpTexts.h"
#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* macroParameterId = "macro1";
constexpr int macroKnobPalette = 3;
constexpr double macroKnobDefault = 0.5;
constexpr juce::uint32 macroArrowColour = 0xFFFF8A65;
} // namespace

// Bound by hand, as its value and its mappings go through the callbacks below; the refresh
// after a source went away has always left it out.
MacroModule::MacroModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    // One string serves as both parameter ID and theme key, so syncKnobs() and installThemeSaves()
    // both include this knob. The stored pointer stays good because the knob is a member.
    moduleKnobs.push_back ({ &knob, macroParameterId, macroParameterId, false });
}

void MacroModule::wire()
{
    auto& processor = editor.processor;
    knob.setRange (0.0, 1.0, macroKnobDefault);
    const auto raw = processor.apvts.getRawParameterValue (macroParameterId)->load();
    // The raw value is in the parameter's own range while the knob runs from 0 to 1, hence the
    // conversion. On a linear range of 0 to 10, for example, a raw 5 would become 0.5.
    knob.setValue (processor.apvts.getParameterRange (macroParameterId).convertTo0to1 (raw), false);
    ZelnEditor::makeBipolar (knob);
    knob.knob.stripColour = processor.colourPalette.getColour (macroKnobPalette);
    knob.knob.repaint();
    knob.assign.router = &processor.router;
    knob.assign.targetSlot = ParamCache::slotForId (macroParameterId);

    knob.assign.onSetNormalised = [this] (float v) { editor.setMacroFromMod (v); };
    knob.assign.onMappingChanged = [this] (int, int, bool) { editor.macroMappingChanged(); };
    knob.onValueChange = [this] { editor.writeMacro(); };
    // getParameter() returns null for an unknown ID, and followParameter() needs a reference.
    if (auto* parameter = processor.apvts.getParameter (macroParameterId))
        editor.followParameter (knob, *parameter);
    knob.onDragStart = [this] { editor.beginMacroGesture(); };
    knob.infoText = ModuleHelp::macroKnob;
    editor.grid.addChildComponent (knob);

    // The router keeps the source's colour and the arrow shows it, so both start from the same
    // constant. Later changes reach the arrow through showSourceColours(), which reads the router
    // again.
    processor.router.setSourceColour (ModulationRouter::macroSource, juce::Colour (macroArrowColour));
    ZelnEditor::showArrowColour (arrow, juce::Colour (macroArrowColour));
    arrow.onColourChanged = [this] (juce::Colour c) { editor.setMacroColour (c); };
    arrow.onClick = [this] { editor.toggleMacroAssign(); };
    arrow.infoText = ModuleHelp::macroArrow;
    editor.grid.addChildComponent (arrow);
}

ModuleParts MacroModule::parts (int)
{
    return ModuleParts::row ({ &knob, &arrow });
}

juce::String MacroModule::presenceId (int) const { return "macroSpawned"; }

void MacroModule::stopAssignIndicators() { arrow.setArmed (false); }

void MacroModule::showSourceColours()
{
    ZelnEditor::showArrowColour (arrow, editor.processor.router.getSourceColour (ModulationRouter::macroSource));
}

void MacroModule::setFromModulation (float normalised)
{
    // The parameter is written directly below, not by way of onValueChange and writeValue().
    knob.setValue (normalised, false);
    ParameterWrites::normalised (editor.processor.apvts, macroParameterId, normalised);
}

void MacroModule::writeValue()
{
    // No conversion is needed here: wire() gave the knob the range 0 to 1, which is already the
    // normalised form.
    ParameterWrites::normalised (editor.processor.apvts, macroParameterId, (float) knob.getValue());
}

void MacroModule::beginGesture()
{
    knob.gesture.touch (editor.processor.apvts.getParameter (macroParameterId));
}

void MacroModule::mappingChanged()
{
    editor.leaveAssignMode();
    knob.updateDisplay();
    knob.knob.repaint();
}

//==============================================================================
void ZelnEditor::setMacroFromMod (float normalised) { modules.get<MacroModule>().setFromModulation (normalised); }
// Each forwarder finds the module by its kind code at the time of the call, so the table must
// already hold the record.
void ZelnEditor::writeMacro()                       { modules.get<MacroModule>().writeValue(); }
void ZelnEditor::beginMacroGesture()                { modules.get<MacroModule>().beginGesture(); }
void ZelnEditor::macroMappingChanged()              { modules.get<MacroModule>().mappingChanged(); }
void ZelnEditor::setMacroColour (juce::Colour colour) { storeSourceColour (ModulationRouter::macroSource, colour); }

void ZelnEditor::toggleMacroAssign()
{
    toggleArmedSource (ModulationRouter::macroSource, &modules.get<MacroModule>().arrow);
}
