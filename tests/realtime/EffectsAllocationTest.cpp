#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "HostBlocks.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <string>

namespace EffectsAllocationTests
{

// The master effects on the audio thread: every stage on, the order changing, the
// parameters modulated (the per-sample paths), resets requested and host blocks of
// every size through the real block loop, without one heap call.
TEST (RealTimeEffects, MasterEffectsMakeNoHeapCall)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 4096);
    p.prepareToPlay (48000.0, 4096);

    auto& chain = p.effectsChain;
    auto set = [&p] (const char* id, float plain) {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    for (auto* id : RackSound::presenceIds)
        set (id, 1.0f);
    set ("chorusAmt", 0.6f);
    set ("chorusFilter", 0.4f);
    set ("efVowel", 0.5f);
    set ("tanhDrive", 0.5f);
    set ("delayMix", 0.4f);
    set ("delayFeedback", 0.8f);
    set ("delayPingPong", 0.7f);
    set ("delayWidth", 0.3f);
    set ("delayFilter", -0.4f);
    set ("reverbMix", 0.4f);
    set ("reverbPreDelay", 0.2f);
    for (auto* id : { "chorusRate", "efCutoff", "efFormantShift", "efSlope", "tanhMix", "mainVol", "reverbDamping" })
        p.router.addMapping (2, ParamCache::slotForId (id), 0.3f);

    const std::string orders[] = { "FCDRZ3G", "GDRC", "KLCQ4D", "CDRF3GZCD" };
    const int blockSizes[] = { 64, 512, 4096, 1 };

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto* damping = p.apvts.getParameter ("reverbDamping");
    auto* reverbOn = p.apvts.getParameter ("reverbEnabled");
    const std::vector<int> indices (16, 0);

    AllocationCounter::reset();
    for (int block = 0; block < 400; ++block)
    {
        const int n = hostblocks::prepareBlock (block, blockSizes, 4, buffer, midi);

        // The message thread's side, between blocks: it must not allocate either.
        {
            AllocationCounter::Scope counting;
            if (block % 25 == 0)
            {
                // The rack's order as the editor or a restore hands it over.
                const auto& codes = orders[(size_t) (block / 25) % 4];
                p.setRackSound (RackSound::fromOrder (codes.data(), indices.data(), (int) codes.size()));
            }
            if (block % 50 == 10)
                chain.requestReset();
            reverbOn->setValue (block % 60 < 50 ? 1.0f : 0.0f);
            p.flags.reverbBroken = block % 100 >= 90;
        }

        {
            AllocationCounter::Scope counting;
            damping->setValue ((float) (block % 10) / 10.0f);
            p.processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
}

} // namespace EffectsAllocationTests
