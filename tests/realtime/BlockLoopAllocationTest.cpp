#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

namespace
{

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

} // namespace

// The audio thread must never allocate: with notes, automation, modulation and
// every host block size, processBlock makes no call to operator new.
TEST (RealTime, ProcessBlockAllocatesNothing)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;

    const int blockSizes[] = { 64, 512, 4096, 8192 };
    p.setRateAndBufferSizeDetails (48000.0, 8192);
    p.prepareToPlay (48000.0, 8192);

    // Modulation and module switches that make more of the loop run.
    p.router.addMapping (2, ParamCache::slotForId ("filterCutoff"), 0.5f);
    p.router.addMapping (12, ParamCache::slotForId ("gain"), 0.5f);
    p.router.addMapping (2, ParamCache::slotForId ("magMacroForce"), 0.5f);
    p.monoSpawned = true;
    p.extraOscSpawned = true;
    p.waveFollowerCount = 2;
    p.scopeOn = true;
    p.looperRecording = true;

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::Random rng (7);
    auto* cutoff = p.apvts.getParameter ("filterCutoff");
    auto* mono = p.apvts.getParameter ("monoEnabled");

    AllocationCounter::reset();
    for (int block = 0; block < 1000; ++block)
    {
        const int n = blockSizes[block % 4];
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), rng.nextInt (n));
        if (block % 7 == 3)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 3) % 24), rng.nextInt (n));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, rng.nextInt (128)), n / 2);

        {
            AllocationCounter::Scope counting;
            cutoff->setValue (rng.nextFloat());          // host automation arrives on the audio thread
            if (block == 500)
                mono->setValue (1.0f);
            p.processBlock (buffer, midi);
        }
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        ASSERT_TRUE (midi.isEmpty());
    }
    EXPECT_EQ (AllocationCounter::count(), 0);
}

// The guard above is only worth something if the counter sees allocations.
TEST (RealTime, CounterSeesAllocationsOnlyInsideAScope)
{
    AllocationCounter::reset();
    auto outside = std::make_unique<int> (1);
    EXPECT_EQ (AllocationCounter::count(), 0);
    {
        AllocationCounter::Scope counting;
        auto inside = std::make_unique<std::vector<float>> (16);
    }
    EXPECT_EQ (AllocationCounter::count(), 2);
}
