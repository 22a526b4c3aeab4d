#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"

// A host's run written as times: MIDI at its sample, calls (restores, parameter moves,
// rack edits) between blocks and stretches of Bypass, played through the processor block
// after block at the chord rate, in blocks of the chord's size unless the run names another.
// The run comes back as each block's peak over both channels.
namespace testsupport
{

struct HostTimeline
{
    struct Midi { double seconds; juce::MidiMessage message; };
    struct Call { double seconds; std::function<void (ZelnProcessor&)> call; };

    struct Span { double from, to; };

    std::vector<Midi> midi;
    std::vector<Call> calls;
    std::vector<Span> bypassed;   // the host's Bypass is on for the blocks that start within these
    int blockSize = chordBlock;

    void key (double seconds, int note, bool down, int channel = 1)
    {
        midi.push_back ({ seconds, down ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100)
                                        : juce::MidiMessage::noteOff (channel, note) });
    }

    void controller (double seconds, int number, int value, int channel = 1)
    {
        midi.push_back ({ seconds, juce::MidiMessage::controllerEvent (channel, number, value) });
    }

    // Runs before the first block that starts at or after the time, as a host's message thread
    // does between two blocks.
    void at (double seconds, std::function<void (ZelnProcessor&)> call) { calls.push_back ({ seconds, std::move (call) }); }

    // From the first block that starts at or after `from` to the first that starts at or after
    // `to`, the wrapper calls processBlockBypassed, as it does while the host's Bypass is on.
    void bypass (double from, double to) { bypassed.push_back ({ from, to }); }
};

inline int sampleAt (double seconds) { return (int) std::lround (seconds * chordRate); }

struct BlockPeaks
{
    std::vector<float> peaks;
    int blockSize = chordBlock;

    // The loudest and the quietest block among those that lie wholly in [from, to).
    float loudest (double from, double to) const { return over (from, to, 0.0f, [] (float a, float b) { return std::max (a, b); }); }
    float quietest (double from, double to) const { return over (from, to, 1.0e30f, [] (float a, float b) { return std::min (a, b); }); }

private:
    template <typename Pick>
    float over (double from, double to, float start, Pick pick) const
    {
        float result = start;
        for (size_t b = 0; b < peaks.size(); ++b)
        {
            const int first = (int) b * blockSize;
            if (first >= sampleAt (from) && first + blockSize <= sampleAt (to))
                result = pick (result, peaks[b]);
        }
        return result;
    }
};

// Each block's peak; with leftSamples, channel 0 of every block too.
inline BlockPeaks playTimeline (ZelnProcessor& p, const HostTimeline& timeline, double lengthSeconds,
                                std::vector<float>* leftSamples = nullptr)
{
    const int block = timeline.blockSize;
    const int numBlocks = (int) std::ceil (lengthSeconds * chordRate / block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    BlockPeaks out;
    out.blockSize = block;
    for (int b = 0; b < numBlocks; ++b)
    {
        const int start = b * block;
        for (const auto& c : timeline.calls)
            if (const int s = sampleAt (c.seconds); s > start - block && s <= start)
                c.call (p);

        midi.clear();
        for (const auto& m : timeline.midi)
            if (const int s = sampleAt (m.seconds); s >= start && s < start + block)
                midi.addEvent (m.message, s - start);

        const bool bypassed = std::any_of (timeline.bypassed.begin(), timeline.bypassed.end(), [start] (const auto& span)
                                           { return start >= sampleAt (span.from) && start < sampleAt (span.to); });
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        out.peaks.push_back (std::max (buffer.getMagnitude (0, 0, block), buffer.getMagnitude (1, 0, block)));
        if (leftSamples != nullptr)
            leftSamples->insert (leftSamples->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

} // namespace testsupport
