#pragma once

#include <JuceHeader.h>
#include <array>

#include "editor/EditorLayout.h"

// One component of a rack module and its place, from the module's first column.
struct ModulePart
{
    juce::Component* component = nullptr;
    int column = 0;
    int span = 1;
    EditorLayout::Fit fit = EditorLayout::Fit::cell;
};

// A module's components in placement order. The drop zone's gaps run from the
// first part to the part gapEnd names. The layout, delete mode and the owner
// lookup all read it.
struct ModuleParts
{
    static constexpr int maxParts = 8;

    void add (juce::Component* c, int column, int span = 1, EditorLayout::Fit fit = EditorLayout::Fit::cell) noexcept
    {
        jassert (count < maxParts);
        if (count < maxParts)
            parts[(size_t) count++] = { c, column, span, fit };
    }

    // Components side by side, one cell each, from the module's first column.
    static ModuleParts row (std::initializer_list<juce::Component*> components) noexcept
    {
        ModuleParts m;
        for (auto* c : components)
            m.add (c, m.count);
        return m;
    }

    const ModulePart* begin() const noexcept { return parts.data(); }
    const ModulePart* end() const noexcept { return parts.data() + count; }

    bool contains (const juce::Component* c) const noexcept
    {
        for (const auto& part : *this)
            if (part.component != nullptr && part.component == c)
                return true;
        return false;
    }

    std::array<ModulePart, maxParts> parts {};
    int count = 0;
    int gapEnd = -1;        // -1: the last part
};
