#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zeln::host
{

/** What a stretch of blocks played: the channels the instance asked for, its peak and the
    samples that were not finite. */
struct Played
{
    int channels = 0;
    float peak = 0.0f;
    int nonFinite = 0;

    juce::String describe() const;
};

/** Blocks for the given time through the bus layout the instance has now, as many channels
    as it asks for (none while its output is off), with the events at their sample positions. */
Played playFor (juce::AudioPluginInstance& instance, double seconds, const juce::MidiBuffer& events,
                double sampleRate, int blockSize);

/** One event at the given time of a stretch. */
juce::MidiBuffer eventAt (const juce::MidiMessage& message, double seconds, double sampleRate);

/** The checks of a scenario: each says PASS or FAIL as it is made; finish gives the exit code. */
class Tally
{
public:
    void expect (bool ok, const juce::String& what, const juce::String& got);
    int finish() const;

private:
    int passed = 0, failed = 0;
};

/** Scans the bundle and creates a prepared instance, as a DAW loads the plug-in; says why and
    returns nullptr when it cannot. */
std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::File& bundle, double sampleRate, int blockSize);

/** Sets the plug-in's own parameters by name or ID (normalised values); false, with a
    message, when one is missing. */
bool setOwnParameters (juce::AudioPluginInstance& instance,
                       std::initializer_list<std::pair<const char*, float>> values);

} // namespace zeln::host
