#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zeln::host
{

/** What a careless host and a noisy controller do to one instance, seeded: before every block
    every parameter takes a random value; random MIDI on every channel; blocks of 1..8192
    samples; and a new sample rate for each segment of the run, the common rates first. The
    same seed replays the same run, in the headless host and in a test alike. */
struct FuzzTraffic
{
    static constexpr int largestBlock = 8192;
    static constexpr int midiChannels = 16;
    static constexpr int maxEventsPerBlock = 8;
    // The rates every run visits first; later segments draw theirs from the same span.
    static constexpr std::array<double, 5> commonRates { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    static constexpr double lowestRate = 22050.0, highestRate = 192000.0;
    // Controllers the instrument listens to, and a few it does not.
    static constexpr std::array<int, 10> controllers { 1, 2, 7, 10, 11, 64, 74, 120, 121, 123 };

    juce::int64 seed = 1;
    int blocks = 360;
    int segments = 6;

    /** Where a block of the run stands. */
    struct Place
    {
        double rate = 0.0;
        int block = 0;
    };

    /** Runs the traffic through an instance prepared at the first common rate, for largestBlock
        samples. setValue (parameter, value) hands each parameter its value as the host does; each
        block is handed to process (place, buffer, midi), which runs it through the instance; and
        endSegment (segment, rate) follows the last block of each segment. */
    template <typename Parameters, typename SetValue, typename Process, typename EndSegment>
    void play (juce::AudioProcessor& instance, const Parameters& parameters, SetValue&& setValue, Process&& process,
               EndSegment&& endSegment) const
    {
        juce::Random rng (seed);
        const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> io (channels, largestBlock);
        juce::MidiBuffer midi;
        int block = 0;
        for (int segment = 0; segment < segments; ++segment)
        {
            const double rate = segment < (int) commonRates.size()
                                    ? commonRates[(size_t) segment]
                                    : std::round (lowestRate + rng.nextDouble() * (highestRate - lowestRate));

            // A host that changes its rate stops the instance and prepares it again.
            if (segment > 0)
            {
                instance.releaseResources();
                instance.setRateAndBufferSizeDetails (rate, largestBlock);
                instance.prepareToPlay (rate, largestBlock);
            }

            const int segmentEnd = (int) ((long) blocks * (segment + 1) / segments);
            for (; block < segmentEnd; ++block)
            {
                for (auto* parameter : parameters)
                    setValue (parameter, rng.nextFloat());

                const int n = drawBlockSize (rng);
                juce::AudioBuffer<float> buffer (io.getArrayOfWritePointers(), channels, n);
                buffer.clear();
                midi.clear();
                addRandomMidi (rng, midi, n);
                process (Place { rate, block }, buffer, midi);
            }
            endSegment (segment, rate);
        }
    }

    /** The block's largest finite magnitude; the samples that are not finite are counted. */
    static float peakOf (const juce::AudioBuffer<float>& buffer, long& nonFinite)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (v));
            }
        return peak;
    }

    // 1..8192 samples, every power of two about as likely as the next: hosts run tiny
    // blocks as often as large ones.
    static int drawBlockSize (juce::Random& rng)
    {
        const double size = std::exp (rng.nextDouble() * std::log ((double) largestBlock));
        return juce::jlimit (1, largestBlock, (int) size);
    }

    static void addRandomMidi (juce::Random& rng, juce::MidiBuffer& midi, int numSamples)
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
};

} // namespace zeln::host
