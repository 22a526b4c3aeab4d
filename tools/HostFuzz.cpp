// zeln_host fuzz: what a careless host and a noisy controller can do to one instance, at
// every sample rate a host may choose. A seeded, fixed amount of work, so a failure
// replays exactly with the same seed. It fails on a sample that is not finite, on a block
// the plug-in's guard silenced because its output was not (the host hears only silence),
// and on a block louder than fuzzPeakBound: a stage that runs away while staying finite.

#include "HostFuzz.h"
#include "HostedPlugin.h"

#include <array>
#include <cmath>

namespace zeln::host
{
namespace
{
    constexpr int largestBlock = 8192;
    constexpr int midiChannels = 16;
    constexpr int maxEventsPerBlock = 8;
    // The rates every run visits first; later segments draw theirs from the same span.
    constexpr std::array<double, 5> commonRates { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr double lowestRate = 22050.0, highestRate = 192000.0;
    // Controllers the instrument listens to, and a few it does not.
    constexpr std::array<int, 10> controllers { 1, 2, 7, 10, 11, 64, 74, 120, 121, 123 };

    struct FuzzOptions
    {
        juce::int64 seed = 1;
        int blocks = 360;
        int segments = 6;
    };

    bool parse (const juce::StringArray& args, FuzzOptions& options)
    {
        const auto known = readOptions (args, [&options] (const juce::String& option, const juce::String& value)
        {
            if (option == "--seed")          options.seed = value.getLargeIntValue();
            else if (option == "--blocks")   options.blocks = value.getIntValue();
            else if (option == "--segments") options.segments = value.getIntValue();
            else                             return false;
            return true;
        });
        if (! known)
            return false;
        if (options.blocks < 1 || options.segments < 1)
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

    // 1..8192 samples, every power of two about as likely as the next: hosts run tiny
    // blocks as often as large ones.
    int drawBlockSize (juce::Random& rng)
    {
        const double size = std::exp (rng.nextDouble() * std::log ((double) largestBlock));
        return juce::jlimit (1, largestBlock, (int) size);
    }

    void addRandomMidi (juce::Random& rng, juce::MidiBuffer& midi, int numSamples)
    {
        const int events = rng.nextInt (maxEventsPerBlock + 1);
        for (int e = 0; e < events; ++e)
        {
            const int position = rng.nextInt (numSamples);
            const int channel = 1 + rng.nextInt (midiChannels);
            const int note = rng.nextInt (128);
            switch (rng.nextInt (7))
            {
                case 0:
                case 1:  midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + rng.nextInt (127))), position); break;
                case 2:  midi.addEvent (juce::MidiMessage::noteOff (channel, note), position); break;
                case 3:  midi.addEvent (juce::MidiMessage::pitchWheel (channel, rng.nextInt (16384)), position); break;
                case 4:  midi.addEvent (juce::MidiMessage::controllerEvent (channel, controllers[(size_t) rng.nextInt ((int) controllers.size())],
                                                                            rng.nextInt (128)), position); break;
                case 5:  midi.addEvent (juce::MidiMessage::channelPressureChange (channel, rng.nextInt (128)), position); break;
                default: midi.addEvent (juce::MidiMessage::allNotesOff (channel), position); break;
            }
        }
    }
}

int runFuzz (const juce::File& bundle, const juce::StringArray& fuzzArgs)
{
    FuzzOptions options;
    if (! parse (fuzzArgs, options))
        return exitUsage;

    HostedPlugin plugin (bundle);
    if (auto error = plugin.scan(); error.isNotEmpty())
    {
        say ("error: " + error);
        return exitFailure;
    }

    juce::Random rng (options.seed);
    juce::String error;
    auto instance = plugin.createInstance (commonRates[0], largestBlock, error);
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
    say ("Fuzzing " + juce::String ((int) parameters.size()) + " parameters, seed " + juce::String (options.seed) + ", "
         + juce::String (options.blocks) + " blocks in " + juce::String (options.segments) + " sample-rate segments, "
         + "peak bound " + scientific (fuzzPeakBound) + " (the knobs' largest gain " + scientific (largestLegalPeak) + ")");

    const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> io (channels, largestBlock);
    juce::MidiBuffer midi;
    long totalNonFinite = 0;
    int totalLoudBlocks = 0, totalSilencedBlocks = 0;
    int block = 0;

    for (int segment = 0; segment < options.segments; ++segment)
    {
        const double rate = segment < (int) commonRates.size()
                                ? commonRates[(size_t) segment]
                                : std::round (lowestRate + rng.nextDouble() * (highestRate - lowestRate));

        // A host that changes its rate stops the instance and prepares it again.
        if (segment > 0)
        {
            instance->releaseResources();
            instance->prepareToPlay (rate, largestBlock);
        }

        const int segmentEnd = (int) ((long) options.blocks * (segment + 1) / options.segments);
        long samples = 0, nonFinite = 0;
        int loudBlocks = 0, silencedBlocks = 0;
        float peak = 0.0f;
        for (; block < segmentEnd; ++block)
        {
            for (auto* parameter : parameters)
                parameter->setValue (rng.nextFloat());

            const int n = drawBlockSize (rng);
            juce::AudioBuffer<float> buffer (io.getArrayOfWritePointers(), channels, n);
            buffer.clear();
            midi.clear();
            addRandomMidi (rng, midi, n);
            const int silencedBefore = silenced.count();
            instance->processBlock (buffer, midi);
            if (silenced.count() != silencedBefore && silencedBlocks++ == 0)
                say ("  block " + juce::String (block) + " at " + juce::String (rate, 0)
                     + " Hz was silenced by the plug-in's guard: its output was not finite (seed "
                     + juce::String (options.seed) + ")");

            float blockPeak = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    if (! std::isfinite (v))
                        ++nonFinite;
                    else
                        blockPeak = std::max (blockPeak, std::abs (v));
                }
            if (blockPeak > fuzzPeakBound && loudBlocks++ == 0)
                say ("  block " + juce::String (block) + " at " + juce::String (rate, 0) + " Hz peaks at "
                     + juce::String (blockPeak, 4) + ", beyond the bound " + scientific (fuzzPeakBound) + " (seed "
                     + juce::String (options.seed) + ")");
            peak = std::max (peak, blockPeak);
            samples += n;
        }

        say ("  " + juce::String (rate, 0).paddedLeft (' ', 6) + " Hz: " + juce::String (samples) + " samples, peak "
             + juce::String (peak, 4) + ", non-finite samples " + juce::String (nonFinite) + ", blocks silenced by the guard "
             + juce::String (silencedBlocks) + ", blocks beyond the bound " + juce::String (loudBlocks));
        totalNonFinite += nonFinite;
        totalLoudBlocks += loudBlocks;
        totalSilencedBlocks += silencedBlocks;
    }

    instance->releaseResources();
    const bool ok = totalNonFinite == 0 && totalSilencedBlocks == 0 && totalLoudBlocks == 0;
    say (juce::String (ok ? "PASS" : "FAIL") + ": every sample finite, no block silenced by the guard, every block's peak within "
         + scientific (fuzzPeakBound) + ", no crash");
    say (juce::String (ok ? 1 : 0) + " passed, " + juce::String (ok ? 0 : 1) + " failed");
    return ok ? 0 : exitFailure;
}

} // namespace zeln::host
