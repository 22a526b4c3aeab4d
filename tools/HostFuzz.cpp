// zeln_host fuzz: what a careless host and a noisy controller can do to one instance, at
// every sample rate a host may choose (FuzzTraffic.h). A seeded, fixed amount of work, so a
// failure replays exactly with the same seed. It fails on a sample that is not finite, on a
// block the plug-in's guard silenced because its output was not (the host hears only silence),
// and on a block louder than fuzzPeakBound: a stage that runs away while staying finite.

#include "HostFuzz.h"
#include "FuzzTraffic.h"
#include "HostedPlugin.h"

#include <cmath>

namespace zeln::host
{
namespace
{
    bool parse (const juce::StringArray& args, FuzzTraffic& traffic)
    {
        const auto known = readOptions (args, [&traffic] (const juce::String& option, const juce::String& value)
        {
            if (option == "--seed")          traffic.seed = value.getLargeIntValue();
            else if (option == "--blocks")   traffic.blocks = value.getIntValue();
            else if (option == "--segments") traffic.segments = value.getIntValue();
            else                             return false;
            return true;
        });
        if (! known)
            return false;
        if (traffic.blocks < 1 || traffic.segments < 1)
        {
            say ("error: --blocks and --segments must be positive");
            return false;
        }
        return true;
    }

    juce::String scientific (double value) { return juce::String (value, 2, true); }

    // The plug-in's own count of the blocks its guard silenced, read from its module.
    class SilencedBlocks
    {
    public:
        explicit SilencedBlocks (const juce::File& bundle)
        {
            if (module.open (findModuleBinary (bundle).getFullPathName()))
                read = reinterpret_cast<int (*)()> (module.getFunction (silencedBlocksExport));
        }

        bool available() const noexcept { return read != nullptr; }
        int count() const { return read != nullptr ? read() : 0; }

    private:
        juce::DynamicLibrary module;   // the module the host loaded already: opening it again shares it
        int (*read)() = nullptr;
    };
}

int runFuzz (const juce::File& bundle, const juce::StringArray& fuzzArgs)
{
    FuzzTraffic traffic;
    if (! parse (fuzzArgs, traffic))
        return exitUsage;

    HostedPlugin plugin (bundle);
    if (auto error = plugin.scan(); error.isNotEmpty())
    {
        say ("error: " + error);
        return exitFailure;
    }

    juce::String error;
    auto instance = plugin.createInstance (FuzzTraffic::commonRates[0], FuzzTraffic::largestBlock, error);
    if (instance == nullptr)
    {
        say ("error: cannot create an instance: " + error);
        return exitFailure;
    }

    const SilencedBlocks silenced (bundle);
    if (! silenced.available())
    {
        say ("error: the module exports no " + juce::String (silencedBlocksExport)
             + ": the blocks its guard silences cannot be counted");
        return exitFailure;
    }

    const auto parameters = getOwnParameters (*instance);
    say ("Fuzzing " + juce::String ((int) parameters.size()) + " parameters, seed " + juce::String (traffic.seed) + ", "
         + juce::String (traffic.blocks) + " blocks in " + juce::String (traffic.segments) + " sample-rate segments, "
         + "peak bound " + scientific (fuzzPeakBound) + " (the knobs' largest gain)");

    long samples = 0, nonFinite = 0, totalNonFinite = 0;
    int loudBlocks = 0, silencedBlocks = 0, totalLoudBlocks = 0, totalSilencedBlocks = 0;
    float peak = 0.0f;
    auto process = [&] (const FuzzTraffic::Place& place, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const int silencedBefore = silenced.count();
        instance->processBlock (buffer, midi);
        auto where = [&place] { return "block " + juce::String (place.block) + " at " + juce::String (place.rate, 0) + " Hz"; };
        if (silenced.count() != silencedBefore && silencedBlocks++ == 0)
            say ("  " + where() + " was silenced by the plug-in's guard: its output was not finite (seed "
                 + juce::String (traffic.seed) + ")");

        const float blockPeak = FuzzTraffic::peakOf (buffer, nonFinite);
        if (ranAway (blockPeak) && loudBlocks++ == 0)
            say ("  " + where() + " peaks at " + scientific (blockPeak) + ", beyond what any setting reaches ("
                 + scientific (fuzzPeakBound) + "): a stage ran away (seed " + juce::String (traffic.seed) + ")");
        peak = std::max (peak, blockPeak);
        samples += buffer.getNumSamples();
    };
    auto endSegment = [&] (int, double rate)
    {
        say ("  " + juce::String (rate, 0).paddedLeft (' ', 6) + " Hz: " + juce::String (samples) + " samples, peak "
             + juce::String (peak, 4) + ", non-finite samples " + juce::String (nonFinite) + ", blocks silenced by the guard "
             + juce::String (silencedBlocks) + ", blocks beyond the bound " + juce::String (loudBlocks));
        totalNonFinite += nonFinite;
        totalLoudBlocks += loudBlocks;
        totalSilencedBlocks += silencedBlocks;
        samples = nonFinite = 0;
        loudBlocks = silencedBlocks = 0;
        peak = 0.0f;
    };
    auto setValue = [] (juce::AudioPluginInstance::HostedParameter* parameter, float value) { parameter->setValue (value); };
    traffic.play (*instance, parameters, setValue, process, endSegment);

    instance->releaseResources();
    const bool ok = totalNonFinite == 0 && totalSilencedBlocks == 0 && totalLoudBlocks == 0;
    say (juce::String (ok ? "PASS" : "FAIL") + ": every sample finite, no block silenced by the guard, every block's peak within "
         + scientific (fuzzPeakBound) + ", no crash");
    say (juce::String (ok ? 1 : 0) + " passed, " + juce::String (ok ? 0 : 1) + " failed");
    return ok ? 0 : exitFailure;
}

} // namespace zeln::host
