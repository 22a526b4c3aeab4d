#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include "processor/PluginProcessor.h"

// A chord played through the whole block loop, as a host plays a project: both output
// channels, block after block, with a hook between blocks for what else the host (or an
// open editor) does meanwhile.
namespace testsupport
{

inline constexpr double chordRate = 48000.0;
inline constexpr int chordBlock = 256;

inline void prepareForChord (ZelnProcessor& p, int blockSize = chordBlock)
{
    p.setRateAndBufferSizeDetails (chordRate, blockSize);
    p.prepareToPlay (chordRate, blockSize);
}

struct Chord
{
    std::vector<int> notes { 48, 55, 60, 64 };
    int onBlock = ZelnProcessor::restoreSilentBlocks + 1;   // after the silence of a restore
    int offBlock = 100;
    int numBlocks = 200;
};

// Left then right samples of every block, one after the other.
inline std::vector<float> renderChord (ZelnProcessor& p, const Chord& chord,
                                       const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer (2, chordBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) (2 * chordBlock * chord.numBlocks));
    for (int b = 0; b < chord.numBlocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);
        midi.clear();
        for (int note : chord.notes)
        {
            if (b == chord.onBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == chord.offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + chordBlock);
    }
    return out;
}

inline float peakOf (const std::vector<float>& samples, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

// The largest difference between two renders, in dB relative to the first one's peak.
inline double differenceDb (const std::vector<float>& reference, const std::vector<float>& other)
{
    double largest = 0.0;
    for (size_t i = 0; i < std::min (reference.size(), other.size()); ++i)
        largest = std::max (largest, (double) std::abs (reference[i] - other[i]));
    const double peak = std::max ((double) peakOf (reference), 1.0e-30);
    return largest > 0.0 ? 20.0 * std::log10 (largest / peak) : -400.0;
}

} // namespace testsupport
