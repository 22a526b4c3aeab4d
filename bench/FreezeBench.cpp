#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include "BenchProcessor.h"

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double bytesPerMiB = 1024.0 * 1024.0;

// The process's resident memory, from the kernel's own count of its pages.
double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / bytesPerMiB;
}

// A freeze engine that has recorded a whole loop, at 120 bpm in 4/4.
struct RecordedFreeze
{
    RecordedFreeze()
    {
        freeze.prepare (rate, block);
        freeze.updateTransport ({});
        for (int i = 0; i < freeze.getLoopLength(); ++i)
            freeze.recordSample (0.25f, -0.25f);
    }

    Freeze freeze;
    juce::AudioBuffer<float> buffer { 2, block };
};

} // namespace

// The resident memory of one instance: after construction, and after prepareToPlay, which
// allocates the freeze buffers (two loops of 12,288,000 samples) and everything else the
// engine needs. One iteration; the figures are the counters.
static void instanceResidentMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const double before = residentMiB();
        auto processor = makeUnpreparedBenchProcessor();
        const double constructed = residentMiB();
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        const double prepared = residentMiB();

        state.counters["constructedMiB"] = constructed - before;
        state.counters["preparedMiB"] = prepared - before;
        state.counters["freezeBuffersMiB"] = 2.0 * Freeze::capacity * sizeof (float) / bytesPerMiB;
    }
}
BENCHMARK (instanceResidentMemory)->Iterations (1)->Unit (benchmark::kMillisecond);

// One 512-sample block recorded, as the block loop records the finished output.
static void freezeRecordBlock (benchmark::State& state)
{
    RecordedFreeze f;
    for (auto _ : state)
    {
        f.freeze.updateTransport ({});
        for (int i = 0; i < block; ++i)
            f.freeze.recordSample (0.5f, -0.5f);
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (freezeRecordBlock);

// One 512-sample block played from the frozen loop.
static void freezePlaybackBlock (benchmark::State& state)
{
    RecordedFreeze f;
    f.freeze.active = true;
    for (auto _ : state)
    {
        f.freeze.updateTransport ({});
        f.freeze.playback (f.buffer);
        benchmark::DoNotOptimize (f.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (freezePlaybackBlock);

// A reset of the master effects on the audio thread, and the block that follows it:
// what the loop's part of such a block costs.
static void freezeResetAndNextBlock (benchmark::State& state)
{
    RecordedFreeze f;
    for (auto _ : state)
    {
        f.freeze.reset();
        f.freeze.updateTransport ({});
        for (int i = 0; i < block; ++i)
            f.freeze.recordSample (0.5f, -0.5f);
    }
}
BENCHMARK (freezeResetAndNextBlock)->Unit (benchmark::kMicrosecond);

// For comparison: clearing both buffers in one go, which a reset never does.
static void clearingBothBuffersAtOnce (benchmark::State& state)
{
    std::vector<float> left ((size_t) Freeze::capacity), right ((size_t) Freeze::capacity);
    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}
BENCHMARK (clearingBothBuffersAtOnce)->Unit (benchmark::kMillisecond);

// A restored full-capacity loop applied on the audio thread, and the frozen block that
// follows it: the loop is taken page by page, never copied whole in one block.
static void freezeRestoreAndNextBlock (benchmark::State& state)
{
    RecordedFreeze f;
    FreezeRecord record;
    record.active = true;
    record.left.assign ((size_t) Freeze::capacity, 0.125f);
    record.right.assign ((size_t) Freeze::capacity, -0.125f);
    for (auto _ : state)
    {
        f.freeze.reset();
        f.freeze.restoreState (record);
        f.freeze.updateTransport ({});
        f.freeze.playback (f.buffer);
        benchmark::DoNotOptimize (f.buffer.getReadPointer (0));
    }
}
BENCHMARK (freezeRestoreAndNextBlock)->Unit (benchmark::kMicrosecond);
