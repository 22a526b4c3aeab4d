#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include "BenchProcessor.h"

#include <random>

// The whole master chain: all seven stages on in their default order, at 48 kHz in
// 512-sample blocks. One iteration is one second of stereo audio. Argument 1 modulates
// a parameter of every stage, so each stage takes its per-sample path.
static void masterChainPerSecond (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocksPerSecond = (int) rate / block;   // 93.75: 93 blocks and a short one
    constexpr int lastBlock = (int) rate - blocksPerSecond * block;

    auto processor = makeBenchProcessor (rate, block);
    auto& p = *processor;
    auto& chain = p.effectsChain;

    auto set = [&p] (const char* id, float plain) {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set ("chorusAmt", 0.5f);
    set ("chorusFilter", 0.3f);
    set ("efCutoff", 0.6f);
    set ("efReso", 0.3f);
    set ("efVowel", 0.4f);
    set ("tanhDrive", 0.4f);
    set ("mainVol", 0.6f);
    set ("reverbMix", 0.3f);
    set ("reverbDamping", 0.3f);

    auto& delay = chain.delay.engine;
    delay.noteIndex = 8;
    delay.mix = 0.3f;
    delay.feedback = 0.5f;
    delay.pingPong = 0.5f;
    delay.filter = -0.3f;
    delay.feedbackMode = &p.flags.delayFbMode;

    for (auto* on : { &chain.chorusOn, &chain.delayOn, &chain.reverbOn, &chain.extraFilterOn, &chain.freezeOn,
                      &chain.tanhCompOn, &chain.mainVolOn })
        *on = true;

    if (state.range (0) != 0)
    {
        p.router.sourceBuffers[2].fill (0.3f);
        for (auto* id : { "chorusDetune", "efCutoff", "tanhDrive", "mainVol", "reverbSize" })
            p.router.addMapping (2, ParamCache::slotForId (id), 0.2f);
    }

    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    std::mt19937 gen (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample (ch, i, dist (gen));

    for (auto _ : state)
    {
        for (int b = 0; b <= blocksPerSecond; ++b)
        {
            const int n = b < blocksPerSecond ? block : lastBlock;
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, n);
            chain.process (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The share of one core that the chain takes in real time.
    state.counters["realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}
BENCHMARK (masterChainPerSecond)->ArgName ("modulated")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
