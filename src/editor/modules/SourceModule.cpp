/*
 * Runs the four external-source devices, where an index from 0 to 3 picks the device, its Depth
 * knob, its parameter ids and its router source alike. A click, colour or menu choice on a device
 * goes to a ZelnEditor method, which hands it back to this module; from there it goes on to the
 * editor's source handling or a parameter. In the other direction, syncCaption turns the type
 * parameter back into the shown source after a spawn, a parameter sync or a host change.
 */
#include "editor/modules/SourceModule.h"

#include "editor/ModuleHelpTexts.h"
#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace SourceConstants
{
constexpr int depthPalette = 0;
constexpr double depthCentre = 0.5;         // the middle of the knob's travel: depth 0
constexpr std::array<const char*, SourceModule::numDevices> depthIds { "sourceDepth", "source2Depth", "source3Depth",
                                                                      "source4Depth" };
constexpr std::array<const char*, SourceModule::numDevices> presenceIds { "sourceSpawned", "source2Spawned",
                                                                         "source3Spawned", "source4Spawned" };

// Device 0 gives sourceType1: the number starts at 1 and is written for the first device too,
// whereas the depth and presence ids of that device have none.
juce::String typeId (int device) { return "sourceType" + juce::String (device + 1); }
} // namespace SourceConstants
} // namespace

namespace SC = SourceConstants;

// The Depth knobs show no live modulation and keep no arcs of their own to lose.
SourceModule::SourceModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    // moduleKnobs holds pointers into depthKnobs, so that array must stay a member that does not
    // move.
    for (size_t k = 0; k < (size_t) numDevices; ++k)
        moduleKnobs.push_back ({ &depthKnobs[k], SC::depthIds[k], SC::depthIds[k], false, false });
}

void SourceModule::wire()
{
    for (int i = 0; i < numDevices; ++i)
    {
        const auto k = (size_t) i;
        auto& device = devices[k];
        auto& depth = depthKnobs[k];
        const auto colour = ZelnEditor::sourceDeviceColour (i);

        // The router, the arrow and the knob strip start from one colour; later changes go through
        // setColour or showSourceColours.
        editor.processor.router.setSourceColour (ZelnEditor::sourceDeviceSources[k], colour);
        ZelnEditor::showArrowColour (device.arrow, colour);
        depth.knob.stripColour = colour;
        depth.knob.repaint();
        device.arrow.onColourChanged = [this, i] (juce::Colour c) { editor.setSourceColour (i, c); };
        device.onSourceChanged = [this, i] (ExtSource s) { editor.setSourceType (i, s); };
        device.arrow.onClick = [this, i] { editor.toggleSourceAssign (i); };
        editor.grid.addChildComponent (device);
        editor.grid.addChildComponent (device.arrow);
        device.setVisible (false);
        device.arrow.setVisible (false);

        depth.knob.name = "Depth";
        editor.bindKnobToParameter (depth, SC::depthIds[k], SC::depthPalette);
        ZelnEditor::makeBipolar (depth);
        // The knob resets to the middle of its travel (depth 0), not to the parameter's default.
        const auto value = depth.getValue();
        // setRange sets the range and the reset position, so the value the binding gave is read
        // before it and put back after.
        depth.setRange (0.0, 1.0, SC::depthCentre);
        depth.setValue (value, false);
        depth.infoText = ModuleHelp::sourceDepth;
        depth.setVisible (false);
    }
}

ModuleParts SourceModule::parts (int instance)
{
    // An instance outside 0 to 3 yields no parts instead of an array read past the end.
    if (! juce::isPositiveAndBelow (instance, numDevices))
        return {};
    auto& device = devices[(size_t) instance];
    return ModuleParts::row ({ &device, &depthKnobs[(size_t) instance], &device.arrow });
}

juce::String SourceModule::presenceId (int instance) const
{
    return juce::isPositiveAndBelow (instance, numDevices) ? juce::String (SC::presenceIds[(size_t) instance])
                                                            : juce::String();
}

void SourceModule::spawned (int instance) { syncCaption (instance); }

void SourceModule::syncFromParameters()
{
    for (int device = 0; device < numDevices; ++device)
        syncCaption (device);
}

void SourceModule::stopAssignIndicators()
{
    for (auto& device : devices)
        device.arrow.setArmed (false);
}

void SourceModule::showSourceColours()
{
    for (size_t k = 0; k < (size_t) numDevices; ++k)
    {
        // Colours flow from the router to the screen here, the reverse of setColour, so nothing is
        // stored again.
        const auto colour = editor.processor.router.getSourceColour (ZelnEditor::sourceDeviceSources[k]);
        ZelnEditor::showArrowColour (devices[k].arrow, colour);
        depthKnobs[k].knob.stripColour = colour;
        depthKnobs[k].knob.repaint();
    }
}

// Reached from the arrow's own colour callback, so the arrow is left alone and just the knob strip
// and the stored source colour follow it.
void SourceModule::setColour (int device, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (device, numDevices))
        return;
    auto& depth = depthKnobs[(size_t) device];
    depth.knob.stripColour = colour;
    depth.knob.repaint();
    editor.storeSourceColour (ZelnEditor::sourceDeviceSources[(size_t) device], colour);
}

void SourceModule::writeSourceType (int device, ExtSource source)
{
    // The enum value itself is written as the plain parameter value and syncCaption rounds it back
    // to an ExtSource, so renumbering the enum would change what stored parameters mean.
    ParameterWrites::plain (editor.processor.apvts, SC::typeId (device), (float) source);
}

// The caption names the source the parameter holds, after a load as after a menu choice.
void SourceModule::syncCaption (int device)
{
    if (juce::isPositiveAndBelow (device, numDevices))
        devices[(size_t) device].setSource (
            (ExtSource) juce::roundToInt (ParameterWrites::raw (editor.processor.apvts, SC::typeId (device))));
}

void SourceModule::followHostChanges()
{
    // Compares before it syncs, so a device whose caption already agrees with its parameter is
    // left untouched.
    for (int k = 0; k < numDevices; ++k)
        if ((int) devices[(size_t) k].source != juce::roundToInt (ParameterWrites::raw (editor.processor.apvts, SC::typeId (k))))
            syncCaption (k);
}

void SourceModule::toggleAssign (int device)
{
    if (juce::isPositiveAndBelow (device, numDevices))
        editor.toggleArmedSource (ZelnEditor::sourceDeviceSources[(size_t) device], &devices[(size_t) device].arrow);
}

//==============================================================================
void ZelnEditor::setSourceColour (int device, juce::Colour c)  { modules.get<SourceModule>().setColour (device, c); }
void ZelnEditor::setSourceType (int device, ExtSource source)  { modules.get<SourceModule>().writeSourceType (device, source); }
void ZelnEditor::syncSourceCaption (int device)                { modules.get<SourceModule>().syncCaption (device); }
void ZelnEditor::toggleSourceAssign (int device)               { modules.get<SourceModule>().toggleAssign (device); }
