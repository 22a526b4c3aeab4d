/*
 * Building blocks for scripted host checks: loading an instance, setting its parameters, playing a
 * stretch of blocks with MIDI and tallying the results. Event positions are samples from the start
 * of a stretch, and playFor cuts them into blocks. A stretch's figures come back as a Played
 * record, whose text can serve as the "got" part of a Tally check, and the tally's finish turns
 * the failures into an exit code.
 */
#include "HostScenario.h"
#include "HostedPlugin.h"

#include <algorithm>
#include <cmath>

namespace zeln::host
{

juce::String Played::describe() const
{
    return juce::String (channels) + " channels, peak " + juce::String (peak, 6) + ", "
           + juce::String (nonFinite) + " non-finite samples";
}

Played playFor (juce::AudioPluginInstance& instance, double seconds, const juce::MidiBuffer& events,
                double sampleRate, int blockSize)
{
    Played played;
    // Input and output share one buffer in processBlock, so it needs the larger of the two counts.
    played.channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int total = juce::roundToInt (seconds * sampleRate);
    juce::AudioBuffer<float> io (played.channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int length = std::min (blockSize, total - start);
        // Refers to the channels of io without copying; the last block may be shorter than
        // blockSize.
        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), played.channels, length);
        block.clear();
        midi.clear();
        // Takes the events inside this block and shifts them to its start: with blocks of 512, an
        // event at 700 lands at 188 in the second block.
        midi.addEvents (events, start, length, -start);
        instance.processBlock (block, midi);

        for (int ch = 0; ch < played.channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float v = block.getSample (ch, i);
                if (! std::isfinite (v))
                    ++played.nonFinite;
                else
                    played.peak = std::max (played.peak, std::abs (v));
            }
    }
    return played;
}

juce::MidiBuffer eventAt (const juce::MidiMessage& message, double seconds, double sampleRate)
{
    juce::MidiBuffer midi;
    midi.addEvent (message, juce::roundToInt (seconds * sampleRate));
    return midi;
}

// The measured value is printed only for a failure.
void Tally::expect (bool ok, const juce::String& what, const juce::String& got)
{
    say ((ok ? "PASS: " : "FAIL: ") + what + (ok ? juce::String() : " (got " + got + ")"));
    ++(ok ? passed : failed);
}

int Tally::finish() const
{
    say (juce::String (passed) + " passed, " + juce::String (failed) + " failed");
    return failed == 0 ? 0 : exitFailure;
}

// The scanner lives only for this call; the instance returned outlasts it and belongs to the
// caller.
std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::File& bundle, double sampleRate, int blockSize)
{
    HostedPlugin plugin (bundle);
    if (auto error = plugin.scan(); error.isNotEmpty())
    {
        say ("error: " + error);
        return nullptr;
    }
    juce::String error;
    auto instance = plugin.createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
        say ("error: cannot create an instance: " + error);
    return instance;
}

bool setOwnParameters (juce::AudioPluginInstance& instance,
                       std::initializer_list<std::pair<const char*, float>> values)
{
    // Stops at the first missing name; values set before it stay set.
    for (const auto& [name, value] : values)
    {
        auto* parameter = findOwnParameter (instance, name);
        if (parameter == nullptr)
        {
            say (juce::String ("error: the plug-in has no parameter \"") + name + "\"");
            return false;
        }
        parameter->setValue (value);
    }
    return true;
}

} // namespace zeln::host
