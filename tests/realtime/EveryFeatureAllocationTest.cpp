#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/AllFeatures.h"
#include "support/HostTransport.h"

#include <cmath>

namespace EveryFeatureAllocationTests
{

// Every feature switched on at once (grouped travelling magnets under the physics in both
// group modes, display frames, both filters, mapped LFOs and step sequencers, the note
// sequencer, mono with glide, every master effect and the freeze recording, freezing and
// playing back): host blocks of every size through the real block loop, with the editor's
// writes between them, and not one heap call on the audio thread.
TEST (RealTimeEveryFeature, EverythingOnAtOnceMakesNoHeapCall)
{
    TempHome home;
    testsupport::HostTransport host;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    constexpr double sampleRate = 48000.0;
    constexpr int largestBlock = 4096;
    p.setRateAndBufferSizeDetails (sampleRate, largestBlock);
    p.prepareToPlay (sampleRate, largestBlock);
    p.setPlayHead (&host);
    host.play();
    testsupport::switchOnEveryFeature (p);

    auto& freeze = p.effectsChain.getFreeze();
    auto raw = [&p] (const char* id, float value) { p.apvts.getRawParameterValue (id)->store (value); };
    const int blockSizes[] = { 64, 512, 4096, 1, 700 };
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random rng (5);
    int frozenBlocks = 0;

    AllocationCounter::reset();
    for (int block = 0; block < 160; ++block)
    {
        const int n = blockSizes[block % (int) std::size (blockSizes)];
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        if (block % 12 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 45 + rng.nextInt (24), (juce::uint8) 100), 0);
        if (block % 12 == 7)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, rng.nextInt (128)), n / 2);

        // The message thread's side between blocks: the 1/2 mode, a dragged magnet, the
        // waveform screen asking for frames, the Freeze button.
        raw ("octaveMode12", (block / 40) % 2 == 1 ? 1.0f : 0.0f);
        p.magnets[3].heldByMouse = block % 30 > 20;
        if (p.magnets[3].heldByMouse)
            p.magnets[3].x = 0.5f + 0.3f * std::sin ((float) block);
        p.displayFrameRequest = true;
        freeze.active = block % 80 >= 60;

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        host.advance (n, sampleRate);
        frozenBlocks += p.freezeWasPlaying.load() ? 1 : 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
    EXPECT_GT (frozenBlocks, 20);
}

} // namespace EveryFeatureAllocationTests
