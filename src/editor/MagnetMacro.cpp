#include "editor/MagnetMacro.h"
#include "editor/MagnetRecords.h"
#include "processor/PluginProcessor.h"

namespace
{
// The macro whose reset also stops the magnets' travel.
const juce::String speedBase { "magSpeed" };
} // namespace

void MagnetMacro::installDoubleClickReset (ZelnProcessor& owner, KnobController* linked, const int* selected)
{
    processor = &owner;
    linkedKnob = linked;
    selectedMagnet = selected;
    knob.onReset = [this] { resetControlledKnobs(); };
}

// The knob and the macro parameter are already back at 0 when this runs.
void MagnetMacro::resetControlledKnobs()
{
    if (processor == nullptr)
        return;

    auto& apvts = processor->apvts;
    const bool ownTable = index < 0 || index >= ZelnProcessor::numMagMacros;
    auto& table = ownTable ? grabSlots : processor->magMacros[(size_t) index].grab;

    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        if (! MagnetRecords::magnetExists (&apvts, processor->magnets.data(), m))
            continue;
        auto* parameter = apvts.getParameter (baseId + juce::String (m));
        if (parameter == nullptr)
            continue;

        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        if (baseId == speedBase)
            MagnetRecords::holdPlace (apvts, processor->magnets[(size_t) m], m, processor->travelRequests, true);

        // The processor's tables belong to the side that moves the macro: it releases at its next pass.
        const int slot = table.findSlot (m);
        if (ownTable)
            table.release (slot);
        else
            table.requestRelease (slot);
    }

    // The linked knob is bound to the selected magnet: it shows that magnet's value, so its next drag starts there.
    if (linkedKnob == nullptr)
        return;
    const int shown = selectedMagnet != nullptr ? juce::jlimit (0, ZelnProcessor::numMagnets - 1, *selectedMagnet) : 0;
    if (auto* parameter = apvts.getParameter (baseId + juce::String (shown)))
    {
        linkedKnob->setValue (parameter->getValue(), false);
        linkedKnob->updateDisplay();
    }
}
