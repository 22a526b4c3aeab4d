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

    ModuleParts m;
    auto inRange = [instance] (int size) { return instance >= 0 && instance < size; };

    switch (code)
    {
        case ModuleCode::magZoom:
            m.add (&magZoomKnob, 0);
            break;
        case ModuleCode::macroMacro:
            m.add (&macroMacroKnob, 0);
            break;
        case ModuleCode::looper:
            m.add (&looper.strip, 0, 5);
            m.add (&looper.cameraButton, 5, 1, Fit::upperHalf);
            m.add (&looper.capRecButton, 5, 1, Fit::lowerHalf);
            m.add (&scrubKnob, 6);
            m.add (&looper.ctrlButtons[MagnetLooper::forwardButton], 7, 1, Fit::topLeft);
            m.add (&looper.ctrlButtons[MagnetLooper::backwardButton], 7, 1, Fit::topRight);
            m.add (&looper.ctrlButtons[MagnetLooper::retrigButton], 7, 1, Fit::bottomLeft);
            m.add (&looper.ctrlButtons[MagnetLooper::barLengthButton], 7, 1, Fit::bottomRight);
            break;
        case ModuleCode::extraOsc:
            if (inRange (numExtraOscs))
            {
                auto& osc = extraOscs[(size_t) instance];
                m.add (&osc.shapeSelector, 0);
                m.add (&osc.oscVolKnob, 1);
                m.add (&osc.detuneKnob, 2);
                m.add (&osc.panKnob, 3);
                m.add (&osc.fmKnob, 4);
                m.add (&osc.octaveButton, 5);
            }
            break;
        case ModuleCode::info:
            m.add (&infoButton, 0);
            break;
        case ModuleCode::absolute:
            m.add (&absoluteKnob, 0);
            break;
        default:
            break;      // the scope window, the freeze and unknown codes place nothing
    }
    return m;
}

int ZelnEditor::getSpawnIndexForComponent (juce::Component* c)
{
    if (c == nullptr)
        return -1;

    // These modules own only their components themselves, not what lies inside them.
    auto ownsInside = [this] (char code)
    {
        if (const auto* record = modules.find (code))
            return record->ownsInside();
        using namespace ModuleCode;
        for (auto bare : { extraOsc })
            if (code == bare)
                return false;
        return true;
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
