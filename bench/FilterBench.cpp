#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include "BenchProcessor.h"

#include "engine/Filter.h"
#include "engine/FilterNode.h"

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> noiseBlock()
{
    std::mt19937 gen (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (blockSize);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// Arguments: slope in dB/oct, and whether the cutoff moves every sample (an envelope on it).
void filterPerSample (benchmark::State& state)
{
    const auto slope = (float) state.range (0);
    const bool sweeping = state.range (1) != 0;
    const auto input = noiseBlock();

    Filter filter;
    filter.setSampleRate (benchRate);
    filter.setQAndSlope (4.0, slope);
    Filter::Params params;
    params.cutoff = 1200.0f;
    params.morph = 0.3f;
    params.drive = 6.0f;

    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            if (sweeping)
                params.cutoff = 200.0f + 8.0f * (float) i;
            sink += filter.process (input[(size_t) i], params);
        }
        benchmark::DoNotOptimize (sink);
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Two channels with a cutoff that moves every sample: one coefficient computation for the
// pair (argument 1) against one per channel (0). The outputs are the same bit for bit.
void filterChannelPair (benchmark::State& state)
{
    const bool shared = state.range (0) != 0;
    const auto left = noiseBlock();
    auto right = left;
    std::reverse (right.begin(), right.end());

    Filter a, b;
    for (auto* f : { &a, &b })
    {
        f->setSampleRate (benchRate);
        f->setQAndSlope (4.0, 24.0f);
    }
    Filter::Params params;
    params.morph = 0.3f;

    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            params.cutoff = 200.0f + 8.0f * (float) i;
            float x = left[(size_t) i], y = right[(size_t) i];
            if (shared)
            {
                a.processPair (b, x, y, params);
            }
            else
            {
                x = a.process (x, params);
                y = b.process (y, params);
            }
            sink += x + y;
        }
        benchmark::DoNotOptimize (sink);
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The voice filter stage as a voice runs it, stereo, in 512-sample sub-blocks at 48 kHz.
// Arguments: ENV2 moving every sample (an attack or decay) or held (sustain); the vowel
// stage on; the slope knob in percent; the cutoff modulated (read every sample).
// "per_voice_sample" is the time per sample of one voice.
void voiceFilterPerVoiceSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool moving = state.range (0) != 0;
    const bool vowel = state.range (1) != 0;
    const float slopeKnob = (float) state.range (2) / 100.0f;
    const bool modulated = state.range (3) != 0;

    auto processor = makeBenchProcessor (benchRate, blockSize);
    auto& p = *processor;
    auto raw = [&p] (const char* id, float value) { p.apvts.getRawParameterValue (id)->store (value); };
    raw ("filterCutoff", 0.7f);
    raw ("filterReso", 0.4f);
    raw ("filterDrive", 6.0f);
    raw ("filterMorph", 0.2f);
    raw ("filterSlope", slopeKnob);
    raw ("filterVowel", vowel ? 0.6f : 0.0f);

    std::vector<float> envelope (blockSize);
    for (int i = 0; i < blockSize; ++i)
        envelope[(size_t) i] = moving ? 1.0f - 0.8f * (float) i / (float) blockSize : 0.7f;

    // A steady patch: no entry is followed per sample unless modulation asks for it.
    p.paramCache.deactivateAll();
    if (modulated)
        p.router.addMapping (2, ParamCache::slotForId ("filterCutoff"), 0.2f);

    FilterNode node;
    node.bind ({ &p.paramCache, &p.router, envelope.data(), &p.flags.vowelSet, &p.flags.vowelContrast });
    node.prepare (benchRate, blockSize);

    const auto input = noiseBlock();
    std::vector<float> left (blockSize), right (blockSize);
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.rbegin(), input.rend(), right.begin());
        node.processStereo (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["per_voice_sample"] = benchmark::Counter ((double) (state.iterations() * blockSize),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (filterPerSample)
    ->ArgNames ({ "slope", "sweep" })
    ->Args ({ 12, 0 })
    ->Args ({ 24, 0 })
    ->Args ({ 18, 0 })
    ->Args ({ 12, 1 })
    ->Args ({ 24, 1 });

BENCHMARK (filterChannelPair)->ArgName ("shared")->Arg (0)->Arg (1);

BENCHMARK (voiceFilterPerVoiceSample)
    ->ArgNames ({ "env2_moving", "vowel", "slope_pct", "modulated" })
    ->Args ({ 0, 0, 50, 0 })
    ->Args ({ 1, 0, 50, 0 })
    ->Args ({ 1, 0, 100, 0 })
    ->Args ({ 0, 0, 50, 1 })
    ->Args ({ 0, 1, 50, 0 })
    ->Args ({ 1, 1, 50, 0 })
    ->Args ({ 1, 1, 75, 1 });

// bench/ has no shared entry point yet; move this to one when a second benchmark file arrives.
