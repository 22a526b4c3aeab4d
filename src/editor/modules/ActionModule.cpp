/*
 * Connects five knobs, two toggles and an assign arrow to the processor's parameters and to the
 * router's modulation sources, one per magnet. The constructor fills moduleKnobs, and wire() then
 * binds those entries by index. A click or a new arrow colour runs from the control's callback
 * into a ZelnEditor method, which looks the module up and either calls back into it or writes the
 * parameter. In the other direction, toggle states are set without notification, so showing a
 * state never acts as a click.
 */
#include "editor/modules/ActionModule.h"

#include "editor/HelpTexts.h"
#include "editor/InfoModeToggle.h"
#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace ActionConstants
{
constexpr juce::uint32 sourceColour = 0xFFFF8A65;
constexpr int numSources = ZelnEditor::numMagnets;      // one per magnet
constexpr double depthCentre = 0.5;                     // a double-click returns Depth to "no modulation"
} // namespace ActionConstants

// despawned() writes these back. Depth goes to 1, the top of its range, not to the 0.5 of a
// double-click, and Auto Damp is the one toggle that ends up on.
constexpr ParameterReset actionResets[] {
    { "attraction", 0.03f }, { "actionRepulsion", 0.03f }, { "actionFriction", 0.03f }, { "actionDepth", 1.0f },
    { "actionSmooth", 0.5f }, { "actionEnabled", 0.0f },   { "autoDampEnabled", 1.0f }, { "sameFormEnabled", 0.0f },
};

// Action texts get the shared first paragraph in front.
juce::String actionHelp (const char* own)
{
    // The blank line keeps the shared introduction and the control's own text as separate
    // paragraphs.
    return KnobBindings::help (HelpTexts::actionIntro) + "\n\n" + KnobBindings::help (own);
}
} // namespace

// Only Depth and Smooth lose arcs to a source that went away; none shows live modulation, and
// none takes the rack's name strip.
ActionModule::ActionModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    // wire() pairs these entries with its bindings by position: index 3 has to be Depth in both
    // lists, or a knob would get another one's parameter and help.
    moduleKnobs.push_back ({ &attraction, "attraction", "attraction", false, false, false });
    moduleKnobs.push_back ({ &repulsion, "actionRepulsion", "repulsion", false, false, false });
    moduleKnobs.push_back ({ &friction, "actionFriction", "friction", false, false, false });
    moduleKnobs.push_back ({ &depth, "actionDepth", "actionDepth", true, false, false });
    moduleKnobs.push_back ({ &smooth, "actionSmooth", "actionSmooth", true, false, false });
}

void ActionModule::wire()
{
    namespace H = HelpTexts;
    const KnobBinding bindings[] {
        { nullptr, "Attraction", "attraction", 0, true, true, H::actionAttraction },
        { nullptr, "Repulsion", "actionRepulsion", 0, true, true, H::actionRepulsion },
        { nullptr, "Friction", "actionFriction", 0, false, true, H::actionFriction },
        { nullptr, "Depth", "actionDepth", 0, true, true, H::actionDepth },
        { nullptr, "Smooth", "actionSmooth", 0, false, true, H::actionSmooth },
    };
    // The bindings carry a null knob pointer because the knob comes from moduleKnobs, which needs
    // at least as many entries as this table.
    for (size_t i = 0; i < std::size (bindings); ++i)
    {
        auto& knob = *moduleKnobs[i].knob;
        KnobBindings::apply (editor, knob, bindings[i]);
        knob.infoText = actionHelp (bindings[i].help);
    }
    // Read before the range changes and put back after it, so Depth keeps the value it had once
    // apply() was done.
    const auto depthValue = depth.getValue();
    depth.setRange (0.0, 1.0, ActionConstants::depthCentre);
    depth.setValue (depthValue, false);

    const juce::Colour colour (ActionConstants::sourceColour);
    ZelnEditor::showArrowColour (arrow, colour);
    // All sources get the arrow's colour, which is why showSourceColours() can read just the first
    // one.
    for (int s = 0; s < ActionConstants::numSources; ++s)
        editor.processor.router.setSourceColour (ZelnEditor::firstActionSource + s, colour);
    arrow.onColourChanged = [this] (juce::Colour c) { editor.setActionColour (c); };
    arrow.onClick = [this] { editor.toggleActionAssign(); };
    arrow.infoText = actionHelp (H::actionArrow);
    arrow.infoTitle = "Action Modulator";
    editor.grid.addChildComponent (arrow);

    autoDampButton.helpTitle = "Auto Damp";
    sameFormButton.helpTitle = "Same Form";
    const std::pair<SlotButton*, const char*> toggles[] { { &autoDampButton, H::autoDamp }, { &sameFormButton, H::sameForm } };
    for (auto [button, help] : toggles)
    {
        // JUCE flips the button before onClick runs, so the editor's toggle methods find it
        // already in its new state.
        button->setClickingTogglesState (true);
        button->infoText = actionHelp (help);
        editor.grid.addChildComponent (button);
    }
    autoDampButton.onClick = [this] { editor.toggleAutoDamp(); };
    sameFormButton.onClick = [this] { editor.toggleSameForm(); };
    syncFromParameters();
}

ModuleParts ActionModule::parts (int)
{
    auto m = ModuleParts::row ({ &autoDampButton, &sameFormButton, &attraction, &repulsion, &friction, &depth, &smooth });
    // Count is read before the arrow joins the row: seven parts give a gapEnd of 6.
    m.gapEnd = m.count - 1;         // the assign arrow does not count for the gaps
    m.add (&arrow, m.count);
    return m;
}

void ActionModule::spawned (int)
{
    syncKnobs();
    // The states come from the processor's flags here, not from the parameters as in
    // syncFromParameters(). With a notification, a changed state would run onClick and so the
    // editor's toggle method.
    autoDampButton.setToggleState (editor.processor.flags.autoDamp.load(), juce::dontSendNotification);
    sameFormButton.setToggleState (editor.processor.flags.sameForm.load(), juce::dontSendNotification);
}

// The flick's damping state goes too, so that a new Action starts at rest.
void ActionModule::despawned (int instance)
{
    writeResets (actionResets, instance);
    // Matches the 0 that the resets give sameFormEnabled.
    sameFormButton.setToggleState (false, juce::dontSendNotification);
    editor.processor.actionImpulse = 0.0f;
}

void ActionModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups)
{
    ZelnEditor::ColourGroup group;
    group.name = "Action";
    for (const auto& k : moduleKnobs)
        group.members.push_back (ZelnEditor::ColourGroupMember::of (*k.knob));
    group.members.push_back (ZelnEditor::ColourGroupMember::of (arrow));
    // The lambda keeps a pointer to this module, so the group must not be used after the module is
    // gone.
    group.recolourWith = [this] (juce::Colour c) { recolour (c); };
    groups.push_back (std::move (group));
}

// The arrow calls only the group's callback, so the group saves the theme itself.
void ActionModule::recolour (juce::Colour c)
{
    for (const auto& k : moduleKnobs)
    {
        k.knob->knob.stripColour = c;
        // The colour is assigned directly to the knob, so it needs a repaint to show.
        k.knob->knob.repaint();
    }
    editor.saveColoursToDisk();
}

void ActionModule::syncFromParameters()
{
    auto& apvts = editor.processor.apvts;
    autoDampButton.setToggleState (ParameterWrites::isOn (apvts, "autoDampEnabled"), juce::dontSendNotification);
    sameFormButton.setToggleState (ParameterWrites::isOn (apvts, "sameFormEnabled"), juce::dontSendNotification);
}

void ActionModule::followHostChanges()
{
    auto& apvts = editor.processor.apvts;
    // The comparison leaves a button alone when it already agrees with its parameter.
    for (auto [button, id] : { std::pair<SlotButton*, const char*> { &autoDampButton, "autoDampEnabled" },
                               { &sameFormButton, "sameFormEnabled" } })
        if (const bool on = ParameterWrites::isOn (apvts, id); button->getToggleState() != on)
            button->setToggleState (on, juce::dontSendNotification);
}

void ActionModule::stopAssignIndicators() { arrow.setArmed (false); }

void ActionModule::showSourceColours()
{
    ZelnEditor::showArrowColour (arrow, editor.processor.router.getSourceColour (ZelnEditor::firstActionSource));
}

void ActionModule::setSourceColour (juce::Colour colour)
{
    // Starts at 1 because the first source goes through storeSourceColour() below.
    for (int s = 1; s < ActionConstants::numSources; ++s)
        editor.processor.router.setSourceColour (ZelnEditor::firstActionSource + s, colour);
    editor.storeSourceColour (ZelnEditor::firstActionSource, colour);
}

void ActionModule::toggleAssign()
{
    // Testing the arrow, not the source, keeps the second click independent of the selection.
    // Armed with magnet 0 and clicked again with magnet 2 selected, the call below would pass
    // firstActionSource + 2, which is not the source that was armed.
    if (arrow.armed)
    {
        editor.leaveAssignMode();
        return;
    }
    editor.toggleArmedSource (ZelnEditor::firstActionSource + editor.selectedMagnet, &arrow);
}

//==============================================================================
void ZelnEditor::toggleAutoDamp()
{
    InfoModeToggle::writeOnOff (processor.apvts, modules.get<ActionModule>().autoDampButton, "autoDampEnabled");
}

void ZelnEditor::toggleSameForm()
{
    InfoModeToggle::writeOnOff (processor.apvts, modules.get<ActionModule>().sameFormButton, "sameFormEnabled");
}

// Each forwards to the module; the arrow's callbacks set in wire() arrive through the first two.
void ZelnEditor::setActionColour (juce::Colour colour) { modules.get<ActionModule>().setSourceColour (colour); }
void ZelnEditor::toggleActionAssign()                  { modules.get<ActionModule>().toggleAssign(); }
void ZelnEditor::colourAction (juce::Colour colour)    { modules.get<ActionModule>().recolour (colour); }
