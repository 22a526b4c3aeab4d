// zeln_host output-bus: the main output bus switched off and on again the way a DAW does it
// (the instance stopped, the bus deactivated, the instance started again), with a note held
// across the switch, and then a mono main output.

#include "HostOutputBus.h"
#include "HostedPlugin.h"
#include "HostScenario.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace zeln::host
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int midiChannel = 1;
    constexpr int firstNote = 60, secondNote = 64;
    constexpr juce::uint8 velocity = 127;
    constexpr double stepSeconds = 0.25;
    constexpr double offSeconds = 1.0;        // long past the default release
    constexpr double noteOffSeconds = 0.1;    // into the blocks without channels
    constexpr float audiblePeak = 1.0e-2f;
    constexpr float endedPeak = 1.0e-3f;      // what the DC blocker's tail may leave of a note

    Played play (juce::AudioPluginInstance& instance, double seconds, const juce::MidiBuffer& events)
    {
        return playFor (instance, seconds, events, sampleRate, blockSize);
    }

    juce::MidiBuffer eventAt (const juce::MidiMessage& message, double seconds)
    {
        return zeln::host::eventAt (message, seconds, sampleRate);
    }
}

int runOutputBus (const juce::File& bundle, const juce::StringArray& busArgs)
{
    if (! busArgs.isEmpty())
    {
        say ("error: output-bus takes no options");
        return exitUsage;
    }

    auto instance = loadInstance (bundle, sampleRate, blockSize);
    if (instance == nullptr)
        return exitFailure;

    // A sine with no magnet: a held note is plainly audible and its release plainly ends.
    if (! setOwnParameters (*instance, { { "Osc Shape", 0.0f }, { "Mag0 Exists", 0.0f } }))
        return exitFailure;

    // A layout changes only while the instance is stopped, as the VST3 host contract asks.
    auto restartWith = [&instance] (const std::function<bool()>& change)
    {
        instance->releaseResources();
        const bool changed = change();
        instance->prepareToPlay (sampleRate, blockSize);
        return changed;
    };
    auto* mainOutput = instance->getBus (false, 0);
    Tally tally;

    const auto held = play (*instance, stepSeconds, eventAt (juce::MidiMessage::noteOn (midiChannel, firstNote, velocity), 0.0));
    tally.expect (held.channels == 2 && held.peak > audiblePeak && held.nonFinite == 0,
                  "a held note sounds on the stereo output", held.describe());

    tally.expect (restartWith ([mainOutput] { return mainOutput->enable (false); }), "the main output bus switches off", "refused");
    const auto off = play (*instance, offSeconds, eventAt (juce::MidiMessage::noteOff (midiChannel, firstNote), noteOffSeconds));
    tally.expect (off.channels == 0, "blocks with the bus off, the note-off among them, carry no channels", off.describe());

    tally.expect (restartWith ([mainOutput] { return mainOutput->enable (true); }), "the main output bus switches on again", "refused");
    const auto after = play (*instance, stepSeconds, {});
    tally.expect (after.channels == 2 && after.peak < endedPeak && after.nonFinite == 0,
                  "the note released while the bus was off has ended", after.describe());
    const auto next = play (*instance, stepSeconds, eventAt (juce::MidiMessage::noteOn (midiChannel, secondNote, velocity), 0.0));
    tally.expect (next.peak > audiblePeak && next.nonFinite == 0, "the next note sounds", next.describe());

    const bool mono = restartWith ([&instance]
    {
        auto layout = instance->getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        return instance->setBusesLayout (layout);
    });
    tally.expect (mono, "the main output bus becomes mono", "refused");
    const auto single = play (*instance, stepSeconds, eventAt (juce::MidiMessage::noteOn (midiChannel, firstNote, velocity), 0.0));
    tally.expect (single.channels == 1 && single.peak > audiblePeak && single.nonFinite == 0,
                  "a note sounds on the mono output", single.describe());

    instance->releaseResources();
    return tally.finish();
}

} // namespace zeln::host
