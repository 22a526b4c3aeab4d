#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace MagnetMotionAllocationTests
{

// Travelling magnets with the physics on, grouped magnets in both group modes, the
// position pan with its detuned heads, negative-knob FM and position modulation:
// held notes through the real block loop at several host block sizes, without one heap call.
TEST (RealTimeMagnets, MotionPhysicsAndStereoMakeNoHeapCall)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 4096);
    p.prepareToPlay (48000.0, 4096);

    auto raw = [&p] (const juce::String& id, float value) { p.apvts.getRawParameterValue (id)->store (value); };
    for (int m = 0; m < 4; ++m)
    {
        const auto n = juce::String (m);
        raw ("mag" + n + "_exists", 1.0f);
        raw ("mag" + n + "_cluster", (float) (m % 3) - 1.0f);      // ungrouped, first, second, ungrouped
        raw ("magLeftRight" + n, -0.8f + 0.5f * (float) m);
        raw ("magSpeed" + n, m % 2 == 0 ? 0.4f : -0.7f);
        raw ("magPolarity" + n, m % 2 == 0 ? -1.0f : 1.0f);
    }
    raw ("actionEnabled", 1.0f);
    raw ("attraction", 0.4f);
    raw ("pan12Detune", 0.5f);
    raw ("panSplit", 0.6f);
    raw ("oct2Up", -0.5f);
    auto& slot = p.magPosMods[1].slots[0];
    slot.source = 2;
    slot.endX = 0.3f;
    slot.active = true;
    p.router.addMapping (MagnetEngine::firstActionSource, ParamCache::slotForId ("filterCutoff"), 0.5f);

    const int blockSizes[] = { 64, 512, 2048, 4096, 1 };
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    AllocationCounter::reset();
    for (int block = 0; block < 240; ++block)
    {
        const int n = blockSizes[block % 5];
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        if (block % 40 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block / 40, (juce::uint8) 100), 0);

        // The message thread's side between blocks: group modes, the width, a held magnet, FM.
        raw ("octaveMode12", (block / 60) % 2 == 1 ? 1.0f : 0.0f);
        raw ("octNegFM", (block / 30) % 2 == 1 ? 1.0f : 0.0f);
        raw ("pan12", std::sin (0.1f * (float) block));
        p.magnets[2].heldByMouse = block % 50 > 40;
        if (p.magnets[2].heldByMouse)
            p.magnets[2].x = 0.5f + 0.3f * std::sin ((float) block);

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
}

} // namespace MagnetMotionAllocationTests
