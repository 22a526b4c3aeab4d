#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include "BenchProcessor.h"

static constexpr double rate = 48000.0;

// The whole block loop with held notes at 48 kHz and 256-sample blocks; the
// "realtime" counter is the share of one core that the loop takes.
static void blockLoop (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int block = 256;
    auto processor = makeBenchProcessor (rate, block);
    processor->apvts.getParameter ("oscShape")->setValueNotifyingHost (2.0f / 7.0f);   // saw

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < (int) state.range (0); ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    for (auto _ : state)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double blockSeconds = block / rate;
    state.counters["realtime"] = benchmark::Counter (blockSeconds, benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}
BENCHMARK (blockLoop)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMicrosecond);

// A host moving "Osc Shape": the block that sees the change refills every voice's
// table. "blockShare" is that refill's share of one 512-sample block at 48 kHz.
static void oscillatorShapeChange (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int block = 512;
    auto processor = makeBenchProcessor (rate, block);

    const auto shape = (BufferOscillator::Shape) state.range (0);
    for (auto _ : state)
        processor->setOscillatorShape (shape);

    const double blockSeconds = block / rate;
    state.counters["blockShare"] = benchmark::Counter (blockSeconds, benchmark::Counter::kIsIterationInvariantRate
                                                                         | benchmark::Counter::kInvert);
}
BENCHMARK (oscillatorShapeChange)->Arg (BufferOscillator::sine)->Arg (BufferOscillator::saw)
    ->Arg (BufferOscillator::noise)->Unit (benchmark::kMicrosecond);
