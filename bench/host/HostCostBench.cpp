// What a DAW pays per block for ZELN: the built bundle driven through JUCE's VST3 hosting, as
// the headless host loads it, next to an empty instrument built with the same wrapper, in one
// run; the empty instrument also comes with as many parameters as ZELN exports, since the
// wrapper and the host look over every parameter's change flag in every block. "corePercent"
// is the share of one core at 48 kHz, as zeln_bench's wholePatch reports it for processBlock alone.

#include <benchmark/benchmark.h>

#include "HostedPlugin.h"

#include <cstdlib>

namespace
{
using zeln::host::HostedPlugin;

constexpr double patchRate = 48000.0;
constexpr int numMagnets = 8;
constexpr int firstNote = 30;                 // as wholePatch: notes 30, 31, ...
constexpr float wholePatchShape = 1.0f / 7.0f; // "Osc Shape" 2 of 1..8, the shape wholePatch sets
constexpr double settleSeconds = 0.25;

struct Case
{
    const char* name;
    int notes, magnets, block;
};

// Idle at small and common block sizes, and wholePatch's 64 notes with eight magnets.
constexpr Case cases[] = {
    { "idle", 0, 1, 32 },
    { "idle", 0, 1, 256 },
    { "wholePatch", 64, 8, 256 },
};

void setIfPresent (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    if (auto* parameter = zeln::host::findOwnParameter (instance, name))
        parameter->setValue (normalised);
}

// The timed block, out of line so that a profiler can collect it alone.
[[gnu::noinline]] void timedBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    instance.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

void hostedBlocks (benchmark::State& state, HostedPlugin& plugin, Case c)
{
    juce::String error;
    auto instance = plugin.createInstance (patchRate, c.block, error);
    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    // The empty instrument has none of these; the host sends them with the next block.
    setIfPresent (*instance, "Osc Shape", wholePatchShape);
    for (int m = 0; m < numMagnets; ++m)
        setIfPresent (*instance, "Mag" + juce::String (m) + " Exists", m < c.magnets ? 1.0f : 0.0f);

    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                     c.block);
    juce::MidiBuffer midi;
    for (int n = 0; n < c.notes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + n, (juce::uint8) 100), 0);
    instance->processBlock (buffer, midi);
    midi.clear();
    for (int b = 0; b < (int) (settleSeconds * patchRate) / c.block; ++b)
        instance->processBlock (buffer, midi);

    for (auto _ : state)
        timedBlock (*instance, buffer, midi);

    const double blockSeconds = c.block / patchRate;
    state.counters["corePercent"] = benchmark::Counter (blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
    instance->releaseResources();
}

bool scan (HostedPlugin& plugin)
{
    if (auto error = plugin.scan(); error.isNotEmpty())
    {
        zeln::host::say ("error: " + error);
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The plug-in writes below HOME; keep the user's own files out of it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zeln-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);

    HostedPlugin zeln (juce::File (ZELN_BUNDLE_PATH)), empty (juce::File (ZELN_EMPTY_BUNDLE_PATH)),
                 emptyWithParameters (juce::File (ZELN_EMPTY_PARAMS_BUNDLE_PATH));
    if (! scan (zeln) || ! scan (empty) || ! scan (emptyWithParameters))
        return 1;

    for (const auto& c : cases)
    {
        const auto suffix = juce::String ("/") + c.name + "/notes:" + juce::String (c.notes) + "/magnets:"
                          + juce::String (c.magnets) + "/block:" + juce::String (c.block);
        benchmark::RegisterBenchmark (("vst3Zeln" + suffix).toRawUTF8(),
                                      [&zeln, c] (benchmark::State& state) { hostedBlocks (state, zeln, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("vst3Empty" + suffix).toRawUTF8(),
                                      [&empty, c] (benchmark::State& state) { hostedBlocks (state, empty, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("vst3EmptyParams" + suffix).toRawUTF8(),
                                      [&emptyWithParameters, c] (benchmark::State& state)
                                      { hostedBlocks (state, emptyWithParameters, c); })
            ->Unit (benchmark::kMicrosecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
