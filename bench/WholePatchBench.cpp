#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include "BenchProcessor.h"

#include "engine/MagnetEngine.h"

namespace
{
constexpr double patchRate = 48000.0;

void setParam (ZelnProcessor& p, const juce::String& id, float raw)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (raw));
}

// The timed block, out of line so that a profiler can collect it alone
// (valgrind --tool=callgrind --toggle-collect='*timedBlock*').
[[gnu::noinline]] void timedBlock (ZelnProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

// A held saw chord through the whole block loop. Arguments: held notes, magnets,
// block size, and 1 for the full chain (filter envelope, pre-filter, delay, reverb).
// "corePercent" is the share of one core the loop takes at 48 kHz; "nsVoiceSample" the
// cost of one sounding voice for one sample.
void wholePatch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int notes = (int) state.range (0);
    const int numMagnets = (int) state.range (1);
    const int block = (int) state.range (2);
    const bool fullChain = state.range (3) != 0;

    auto processor = makeBenchProcessor (patchRate, block);
    auto& p = *processor;
    setParam (p, "oscShape", 2.0f);   // saw
    for (int m = 0; m < MagnetEngine::numMagnets; ++m)
    {
        setParam (p, "mag" + juce::String (m) + "_exists", m < numMagnets ? 1.0f : 0.0f);
        p.magnets[(size_t) m].x = (m + 0.5f) / MagnetEngine::numMagnets;
        p.magnets[(size_t) m].y = 0.3f;
    }
    if (fullChain)
    {
        setParam (p, "filterCutoff", 0.6f);
        setParam (p, "decay2", 1.0f);
        setParam (p, "sustain2", 0.3f);
        setParam (p, "pfCutoff", 0.4f);
        setParam (p, "pfReso", 0.3f);
        setParam (p, "delayEnabled", 1.0f);
        setParam (p, "delayMix", 0.3f);
        setParam (p, "reverbEnabled", 1.0f);
        setParam (p, "reverbMix", 0.3f);
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < notes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);
    midi.clear();
    // Past the attacks and the first settling of every stage.
    for (int b = 0; b < (int) (0.25 * patchRate) / block; ++b)
        processor->processBlock (buffer, midi);

    for (auto _ : state)
        timedBlock (p, buffer, midi);

    const double blockSeconds = block / patchRate;
    state.counters["corePercent"] = benchmark::Counter (blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
    const int voices = std::min (notes, Synth::maxVoices - 1);
    if (voices > 0)
        state.counters["nsVoiceSample"] = benchmark::Counter (1.0e-9 * voices * block,
                                                              benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (wholePatch)
    ->ArgNames ({ "notes", "magnets", "block", "chain" })
    ->Args ({ 0, 1, 256, 0 })->Args ({ 1, 1, 256, 0 })->Args ({ 8, 1, 256, 0 })
    ->Args ({ 32, 1, 256, 0 })->Args ({ 64, 1, 256, 0 })
    ->Args ({ 1, 8, 256, 0 })->Args ({ 8, 8, 256, 0 })->Args ({ 32, 8, 256, 0 })->Args ({ 64, 8, 256, 0 })
    ->Args ({ 64, 8, 256, 1 })
    ->Args ({ 0, 1, 32, 0 })->Args ({ 0, 1, 64, 0 })
    ->Args ({ 8, 1, 32, 0 })->Args ({ 8, 1, 64, 0 })->Args ({ 8, 8, 32, 0 })->Args ({ 8, 8, 64, 0 })
    ->Unit (benchmark::kMicrosecond);
