#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{

// A processor built with HOME in a scratch folder, so no per-user start-up file is read.
struct ScratchProcessor
{
    ScratchProcessor()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("zeln-bench-home", "", false);
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<ZelnProcessor>();
    }

    ~ScratchProcessor()
    {
        processor.reset();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    juce::String previousHome;
    std::unique_ptr<ZelnProcessor> processor;
};

void saveDefaultState (benchmark::State& state)
{
    ScratchProcessor scratch;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        scratch.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (saveDefaultState)->Unit (benchmark::kMillisecond);

void restoreDefaultState (benchmark::State& state)
{
    ScratchProcessor scratch;
    juce::MemoryBlock block;
    scratch.processor->getStateInformation (block);
    for (auto _ : state)
        scratch.processor->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (restoreDefaultState)->Unit (benchmark::kMillisecond);

} // namespace
