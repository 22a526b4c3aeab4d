#include <benchmark/benchmark.h>

#include "engine/Filter.h"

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
} // namespace

BENCHMARK (filterPerSample)
    ->ArgNames ({ "slope", "sweep" })
    ->Args ({ 12, 0 })
    ->Args ({ 24, 0 })
    ->Args ({ 18, 0 })
    ->Args ({ 24, 1 });

// bench/ has no shared entry point yet; move this to one when a second benchmark file arrives.
