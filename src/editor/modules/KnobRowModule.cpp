/*
 * Runs a whole knob module from a table of rows and a set of traits, so a kind supplies data
 * instead of code. The constructor stores the traits, setRows fills the table, and wiring,
 * colouring and knob lists then walk it.
 */
#include "editor/modules/KnobRowModule.h"

KnobRowModule::KnobRowModule (ZelnEditor& owner, char kind, Traits t) : RackModule (owner, kind), traits (t) {}

void KnobRowModule::setRows (std::initializer_list<Row> list)
{
    // Call this once: a second call would replace the rows but append to moduleKnobs again.
    rows = list;
    for (const auto& row : rows)
        moduleKnobs.push_back ({ row.knob, row.binding.parameterId, row.themeKey, traits.refreshesArcs });
}

void KnobRowModule::wire()
{
    for (const auto& row : rows)
        KnobBindings::apply (editor, *row.knob, row.binding);
}

juce::String KnobRowModule::presenceId (int) const
{
    return traits.presence != nullptr ? juce::String (traits.presence) : juce::String();
}

void KnobRowModule::spawned (int)
{
    if (traits.syncsOnSpawn)
        syncKnobs();
}

void KnobRowModule::despawned (int instance)
{
    writeResets (traits.resets, instance);
}

// The knobs take the group's colour.
void KnobRowModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups)
{
    if (traits.colourGroup == nullptr)
        return;
    ZelnEditor::ColourGroup group;
    group.name = traits.colourGroup;
    for (const auto& row : rows)
        group.members.push_back (ZelnEditor::ColourGroupMember::of (*row.knob));
    // The callback holds this module's pointer, so the module must outlive the colour group.
    group.recolourWith = [this] (juce::Colour c) { recolour (c); };
    groups.push_back (std::move (group));
}

void KnobRowModule::recolour (juce::Colour c)
{
    for (const auto& row : rows)
    {
        row.knob->knob.stripColour = c;
        row.knob->knob.repaint();
    }
}
