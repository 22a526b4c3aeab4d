#pragma once

#include "editor/PluginEditor.h"
#include "processor/ParamCache.h"

// One knob of the editor bound to a parameter, as the wiring tables list them.
struct KnobBinding
{
    KnobController ZelnEditor::* knob;      // null in tables of the knobs that live in arrays
    const char* label;                      // the knob's name, as the table's reader sees it
    const char* parameterId;
    int paletteIndex;
    bool bipolar;                           // the value arc starts at 12 o'clock
    bool hidden;                            // a module's control: its spawn shows it
    const char* help = nullptr;             // UTF-8; null: no help from this table
};

namespace KnobBindings
{
// Text of the help headers, which are UTF-8.
inline juce::String help (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

// The fixed modulation target slot of a parameter, -1 when the cache has no entry for it.
inline int targetSlot (ParamCache& cache, const juce::String& id)
{
    return cache.getEntry (id) != nullptr ? ParamCache::slotForId (id.toRawUTF8()) : -1;
}

// Binds the knob (which adds it to the grid, shown), then sets its face, help and visibility.
inline void apply (ZelnEditor& editor, KnobController& knob, const KnobBinding& row)
{
    jassert (knob.knob.name == row.label);
    editor.bindKnobToParameter (knob, row.parameterId, row.paletteIndex);
    if (row.bipolar)
        ZelnEditor::makeBipolar (knob);
    if (row.help != nullptr)
        knob.infoText = help (row.help);
    if (row.hidden)
        knob.setVisible (false);
}

template <typename Rows>
void applyAll (ZelnEditor& editor, const Rows& rows)
{
    for (const auto& row : rows)
        apply (editor, editor.*(row.knob), row);
}
} // namespace KnobBindings
