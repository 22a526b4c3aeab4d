/*
 * Drives the synth block by block without going through the processor's own block callback, and
 * measures the audio that comes out. Notes queue up at sample 0 of the next block, render() hands
 * them to the synth and collects both channels, and the static helpers take frequency, partial
 * level or peak from the collected samples. The queues live in the fixture, so a note asked for
 * between two renders sounds from the start of the second.
 */
#pragma once

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <vector>
#include "engine/EngineFixture.h"
#include "engine/EnvCompute.h"
#include "engine/EnvelopeNode.h"
#include "engine/ExtraOscNode.h"
#include "engine/FilterNode.h"
#include "engine/PreFilter.h"
#include "engine/SubOscNode.h"

// A prepared processor whose synth is driven the way the block loop drives it:
// pending requests, layer spawning, then the synth's block render.
class VoiceFixture : public EngineFixture
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;
    static constexpr float middleC = 261.6256f;
    static constexpr float sustainLevel = 0.8f;   // the default "sustain"

    struct Stereo
    {
        std::vector<float> left, right;
        size_t size() const { return left.size(); }
    };

    explicit VoiceFixture (int hostBlock = block) : EngineFixture (rate, hostBlock), blockSize (hostBlock)
    {
        // The shape is set both as a parameter and on each voice, so the voices hold the sine
        // before any block has run.
        setParam ("oscShape", (float) BufferOscillator::sine);
        setParam ("mag0_exists", 0.0f);
        for (int i = 0; i < synth().getNumVoices(); ++i)
            voice (i).setOscillatorShape (BufferOscillator::sine, &processor->flags.subFullQuality);
    }

    Synth& synth() { return processor->synth; }
    SynthVoice& voice (int i) { return *synth().getSynthVoice (i); }

    void noteOn (int note, int velocity = 127) { pending.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0); }
    void noteOff (int note) { pending.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    // Renders whole host blocks and returns at least numSamples samples.
    Stereo render (int numSamples)
    {
        Stereo out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        // Rounds up to whole blocks: 1000 samples at a block size of 512 give two blocks, 1024
        // samples.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            buffer.clear();
            synth().applyPendingRequests();
            synth().checkOctVoiceSpawn();
            processor->router.blockSamples = blockSize;
            synth().renderBlock (buffer, pending, 0, blockSize, &pendingMoves);
            // Both queues are emptied after each block, or the same events would play again in the
            // next one.
            pending.clear();
            pendingMoves.clear();
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
        return out;
    }

    std::vector<int> activeVoices()
    {
        std::vector<int> indices;
        for (int i = 0; i < synth().getNumVoices(); ++i)
            if (voice (i).isVoiceActive())
                indices.push_back (i);
        return indices;
    }

    // Amplitude of the partial at hz over x[from, from + count), Hann-windowed.
    static float partial (const std::vector<float>& x, float hz, size_t from, size_t count)
    {
        std::complex<double> sum;
        double windowSum = 0.0;
        for (size_t n = 0; n < count; ++n)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / (double) count);
            const double angle = 2.0 * juce::MathConstants<double>::pi * hz * (double) n / rate;
            sum += w * (double) x[from + n] * std::polar (1.0, -angle);
            windowSum += w;
        }
        // A sine of amplitude 0.5 leaves about a quarter of windowSum in the sum, since half its
        // energy sits at the negative frequency; doubling brings back 0.5. A count of 0 divides
        // zero by zero.
        return (float) (2.0 * std::abs (sum) / windowSum);
    }

    // Frequency from the rising zero crossings (interpolated) over x[from, from + count).
    static float zeroCrossingHz (const std::vector<float>& x, size_t from, size_t count, double sampleRate = rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t n = from + 1; n < from + count; ++n)
        {
            if (x[n - 1] < 0.0f && x[n] >= 0.0f)
            {
                // Samples of -0.25 at 10 and 0.75 at 11 cross at 10.25. The divisor is above zero
                // because the signs differ.
                const double t = (double) (n - 1) + (double) -x[n - 1] / (double) (x[n] - x[n - 1]);
                // The first crossing only opens the span, so crossings counts whole periods.
                if (first < 0.0) first = t; else ++crossings;
                last = t;
            }
        }
        // Crossings at 100 and 1060 with nine between make 10 periods in 960 samples, 500 Hz at
        // 48000. Fewer than two crossings give 0.
        return crossings > 0 ? (float) (crossings * sampleRate / (last - first)) : 0.0f;
    }

    static float peak (const std::vector<float>& x, size_t from, size_t count)
    {
        float p = 0.0f;
        for (size_t n = from; n < from + count; ++n)
            p = std::max (p, std::abs (x[n]));
        return p;
    }

    static float semitones (float hz, float st) { return hz * std::exp2 (st / 12.0f); }

    int blockSize;
    juce::MidiBuffer pending;
    MonoMoves pendingMoves;   // the mono line's, taken among the pending events
};
