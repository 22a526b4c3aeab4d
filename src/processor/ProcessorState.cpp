#include "processor/PluginProcessor.h"

juce::ValueTree ZelnProcessor::getFullState()
{
    return apvts.copyState();
}

void ZelnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = getFullState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZelnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    restoreFromState (juce::ValueTree::fromXml (*xml));
    restorePending.store (true);
}

void ZelnProcessor::restoreFromState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return;

    silentBlocks = restoreSilentBlocks;

    grabSlots.requestReleaseAll();
    for (auto& macro : magMacros)
    {
        macro.grab.requestReleaseAll();
        macro.idleTicks = 0;
        macro.settled = false;
        macro.dormant = true;
    }

    apvts.replaceState (tree.createCopy());

    // A parameter that the stored tree does not hold goes back to its default.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto child = tree.getChildWithProperty ("id", ranged->paramID);
        if (! child.isValid() || ! child.hasProperty ("value"))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }
}

