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
        case ModuleCode::sources[0]:
        case ModuleCode::sources[1]:
        case ModuleCode::sources[2]:
        case ModuleCode::sources[3]:
            if (inRange (numSources))
            {
                auto& device = sourceDevices[(size_t) instance];
                m.add (&device, 0);
                m.add (&sourceDepthKnobs[(size_t) instance], 1);
                m.add (&device.arrow, 2);
            }
            break;
        case ModuleCode::action:
            m.add (&autoDampButton, 0);
            m.add (&sameFormButton, 1);
            m.add (&attractionKnob, 2);
            m.add (&repulsionKnob, 3);
            m.add (&frictionKnob, 4);
            m.add (&actionDepthKnob, 5);
            m.add (&actionSmoothKnob, 6);
            m.gapEnd = m.count - 1;         // the assign arrow does not count for the gaps
            m.add (&actionArrow, 7);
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
        case ModuleCode::waveFollower:
            if (inRange (numWaveFollowers))
            {
                // A follower whose display was never made has no place in the rack.
                m.add (waveFollowerDisplays[(size_t) instance].get(), 0);
                m.add (&waveFollowerDepthKnobs[(size_t) instance], 1);
                m.add (&waveFollowerSmoothKnobs[(size_t) instance], 2);
            }
            break;
        case ModuleCode::info:
            m.add (&infoButton, 0);
            break;
        case ModuleCode::absolute:
            m.add (&absoluteKnob, 0);
            break;
        case ModuleCode::macro:
            m.add (&macroKnob, 0);
            m.add (&macroArrow, 1);
            break;
        case ModuleCode::lfo:
            if (inRange (RackState::numSpawnableLfos))
            {
                auto& strip = lfoStrips[(size_t) (firstSpawnableLfo + instance)];
                m.add (&strip.display, 0);
                m.add (&strip.speedKnob, 1);
                m.add (&strip.depthKnob, 2);
                m.add (&strip.phaseKnob, 3);
                m.add (&strip.expKnob, 4);
                m.add (&strip.buttons, 5);
            }
            break;
        case ModuleCode::envelope:
            if (inRange (numSpawnableEnvs) && envStrips3to8[(size_t) instance] != nullptr)
            {
                auto& strip = *envStrips3to8[(size_t) instance];
                m.add (&strip.attackKnob, 0);
                m.add (&strip.decayKnob, 1);
                m.add (&strip.sustainKnob, 2);
                m.add (&strip.releaseKnob, 3);
                m.add (&strip.depthKnob, 4);
                m.add (&strip.graph, 5, 4);
                m.add (&strip.arrow, 9);
            }
            break;
        case ModuleCode::stepSeq:
            if (inRange (numStepSeqs))
            {
                const auto k = (size_t) instance;
                m.add (&stepSeqButtons[k], 0);
                m.add (&stepSeqSpeedKnobs[k], 1);
                m.add (&stepSeqSwingKnobs[k], 2);
                m.add (&stepSeqSmoothKnobs[k], 3);
                m.add (&stepSeqDepthKnobs[k], 4);
                m.add (&stepSeqDisplays[k], 5, 4);
                m.add (&stepSeqArrows[k], 9);
            }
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
        for (auto bare : { extraOsc, lfo, envelope })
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
