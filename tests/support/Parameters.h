#pragma once

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

namespace testsupport
{
// Sets a parameter to a plain value of its range, as a host does.
inline void setPlain (ZelnProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Maps a modulation source onto a parameter's target slot.
inline void map (ZelnProcessor& p, int source, const juce::String& target, float amount)
{
    ASSERT_TRUE (p.router.addMapping (source, ParamCache::slotForId (target.toRawUTF8()), amount)) << target;
}
} // namespace testsupport
