#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "processor/PluginProcessor.h"

using Fit = EditorLayout::Fit;

// The rack's module table: the components of a module, in placement order, with
// their columns from the module's first one. The layout, delete mode and the owner
// lookup all read it. An instance outside the module's range has no components.
// A kind with a record of its own answers for itself.
ZelnEditor::ModuleParts ZelnEditor::getModuleParts (char code, int instance)
{
    if (auto* record = modules.find (code))
        return record->parts (instance);

    // The Info button is the editor's own; the freeze and unknown codes place nothing.
    ModuleParts m;
    if (code == ModuleCode::info)
        m.add (&infoButton, 0);
    return m;
}

int ZelnEditor::getSpawnIndexForComponent (juce::Component* c)
{
    if (c == nullptr)
        return -1;

    // A module owns what lies inside its components unless its record says it does not.
    auto ownsInside = [this] (char code)
    {
        const auto* record = modules.find (code);
        return record == nullptr || record->ownsInside();
    };

    const auto& order = rack.order;
    for (int position = 0; position < order.count; ++position)
    {
        const auto code = order.codes[(size_t) position];
        if (code < ModuleCode::first || code > ModuleCode::last)
            continue;
        const bool inside = ownsInside (code);
        for (const auto& part : getModuleParts (code, order.indices[(size_t) position]))
            if (part.component != nullptr && (part.component == c || (inside && part.component->isParentOf (c))))
                return position;
    }
    return -1;
}
