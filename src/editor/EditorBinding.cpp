#include <algorithm>
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The knob works in 0..1 and shows the parameter's normalised value, so every value it
// sends goes to the host unchanged. The parameter is found again by its ID on each call.
void ZelnEditor::bindKnobToParameter (KnobController& knob, const char* parameterId, int paletteIndex)
{
    auto& apvts = processor.apvts;
    auto* parameter = apvts.getParameter (parameterId);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    followParameter (knob, *parameter);

    knob.setRange (0.0, 1.0, (double) parameter->getDefaultValue());
    const auto raw = apvts.getRawParameterValue (parameterId)->load();
    knob.setValue (juce::jlimit (0.0f, 1.0f, apvts.getParameterRange (parameterId).convertTo0to1 (raw)), false);

    knob.knob.stripColour = processor.colourPalette.getColour (paletteIndex);
    knob.knob.repaint();

    knob.assign.router = &processor.router;
    // The slot is fixed by the ID; the entry's own slot is only filled once the cache is prepared.
    auto* entry = processor.paramCache.getEntry (parameterId);
    knob.assign.targetSlot = entry != nullptr ? ParamCache::slotForId (parameterId) : -1;

    knob.onValueChange = [this, &knob, parameterId]
    {
        if (auto* p = processor.apvts.getParameter (parameterId))
            p->setValueNotifyingHost ((float) knob.getValue());
    };
    knob.onDragStart = [this, &knob, parameterId, entry]
    {
        knob.gesture.touch (processor.apvts.getParameter (parameterId));
        if (entry != nullptr)
            entry->activate();
    };
    knob.assign.onSetNormalised = [this, &knob, parameterId] (float v)
    {
        knob.setValue (v, false);
        if (auto* p = processor.apvts.getParameter (parameterId))
            p->setValueNotifyingHost (v);
    };
    knob.assign.onMappingChanged = [this, &knob] (int targetSlot, int source, bool created)
    {
        if (DebugLog::wants ("modassign"))
            DebugLog::log ("modassign", "onMappingChanged pid=" + juce::String (targetSlot) + " srcIdx="
                                            + juce::String (source) + " created=" + juce::String (created ? 1 : 0));
        processor.router.exitAssignMode();
        clearAssignIndicators();
        knob.updateDisplay();
        knob.knob.repaint();
    };

    grid.addAndMakeVisible (knob);
}

// One parameter per knob: a knob bound again follows its new parameter only.
void ZelnEditor::followParameter (KnobController& knob, juce::RangedAudioParameter& parameter, KnobSync::Scale scale,
                                  const DragGesture* otherWriter)
{
    auto* raw = processor.apvts.getRawParameterValue (parameter.paramID);
    jassert (raw != nullptr);
    if (raw == nullptr)
        return;
    const BoundKnob record { &knob, &parameter, raw, scale, otherWriter };
    auto bound = std::find_if (boundKnobs.begin(), boundKnobs.end(), [&knob] (const auto& b) { return b.knob == &knob; });
    if (bound != boundKnobs.end())
        *bound = record;
    else
        boundKnobs.push_back (record);
}

// In the order: ENV 1 and 2, the previews of LFO 1 and 2 and the kinds with records.
void ZelnEditor::clearAssignIndicators()
{
    env1Strip.arrow.setArmed (false);
    env2Strip.arrow.setArmed (false);
    for (auto& strip : lfoStrips)
        strip.display.setBlinking (false);
    for (const auto& record : modules)
        record->stopAssignIndicators();
}
