#pragma once

#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"

// A host's run written as times: MIDI at its sample, calls (restores, parameter moves,
// rack edits) between blocks and stretches of Bypass, played through the processor block
// after block at the chord rate, in blocks of the chord's size unless the run names another.
// The run comes back as its peaks over both channels.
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

// The run's peaks over both channels, in stretches of the chord's block (or of the host's, when
// shorter) from its first sample, however long the host's blocks: a window holds the same
// stretches whatever blocks the run was played in.
struct BlockPeaks
{
    std::vector<float> peaks;
    int stretch = chordBlock;

    // The loudest and the quietest stretch among those that lie wholly in [from, to). A window
    // that holds no whole stretch measures nothing: the test fails and the result is not a number.
    float loudest (double from, double to) const { return over (from, to, [] (float a, float b) { return std::max (a, b); }); }
    float quietest (double from, double to) const { return over (from, to, [] (float a, float b) { return std::min (a, b); }); }

private:
    template <typename Pick>
    float over (double from, double to, Pick pick) const
    {
        bool any = false;
        float result = 0.0f;
        for (size_t b = 0; b < peaks.size(); ++b)
        {
            const int first = (int) b * stretch;
            if (first >= sampleAt (from) && first + stretch <= sampleAt (to))
            {
                result = any ? pick (result, peaks[b]) : peaks[b];
                any = true;
            }
        }
        if (any)
            return result;
        ADD_FAILURE() << "the window from " << from << " s to " << to << " s holds no whole stretch of "
                      << stretch << " samples";
        return std::numeric_limits<float>::quiet_NaN();
    }
};

// The run's peaks; with leftSamples, channel 0 of every block too.
inline BlockPeaks playTimeline (ZelnProcessor& p, const HostTimeline& timeline, double lengthSeconds,
                                std::vector<float>* leftSamples = nullptr)
{
    const int block = timeline.blockSize;
    const int numBlocks = (int) std::ceil (lengthSeconds * chordRate / block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> magnitudes;   // of each sample, over both channels
    magnitudes.reserve ((size_t) numBlocks * (size_t) block);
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
        for (int i = 0; i < block; ++i)
            magnitudes.push_back (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))));
        if (leftSamples != nullptr)
            leftSamples->insert (leftSamples->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    BlockPeaks out;
    out.stretch = std::min (block, chordBlock);
    for (size_t first = 0; first + (size_t) out.stretch <= magnitudes.size(); first += (size_t) out.stretch)
        out.peaks.push_back (*std::max_element (magnitudes.begin() + (std::ptrdiff_t) first,
                                                magnitudes.begin() + (std::ptrdiff_t) first + out.stretch));
    return out;
}

} // namespace testsupport
