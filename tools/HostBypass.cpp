// zeln_host bypass: the wrapper's own Bypass parameter, switched as a DAW switches it, with
// keys and the pedal released while it is on.

#include "HostBypass.h"
#include "HostedPlugin.h"
#include "HostScenario.h"

namespace zeln::host
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int midiChannel = 1;
    constexpr int note = 60;
    constexpr juce::uint8 velocity = 100;
    constexpr int sustainPedal = 64;
    constexpr double stepSeconds = 0.3;
    constexpr double bypassSeconds = 0.7;
    constexpr double fadeOutSeconds = 0.01;   // Bypass fades the output out over its first 5 ms
    constexpr double releaseSeconds = 1.0;    // long past the default release
    constexpr float audiblePeak = 1.0e-2f;
    constexpr float endedPeak = 1.0e-3f;      // what the DC blocker's tail may leave of a note
}

int runBypass (const juce::File& bundle, const juce::StringArray& bypassArgs)
{
    if (! bypassArgs.isEmpty())
    {
        say ("error: bypass takes no options");
        return exitUsage;
    }

    auto instance = loadInstance (bundle, sampleRate, blockSize);
    if (instance == nullptr)
        return exitFailure;
    auto* bypass = instance->getBypassParameter();
    if (bypass == nullptr)
    {
        say ("error: the instance exports no Bypass parameter");
        return exitFailure;
    }
    // A sine with no magnet: a held note is plainly audible and its release plainly ends.
    if (! setOwnParameters (*instance, { { "Osc Shape", 0.0f }, { "Mag0 Exists", 0.0f } }))
        return exitFailure;

    auto play = [&instance] (double seconds, const juce::MidiBuffer& events = {})
    {
        return playFor (*instance, seconds, events, sampleRate, blockSize);
    };
    auto at = [] (const juce::MidiMessage& message, double seconds) { return eventAt (message, seconds, sampleRate); };
    const auto noteOn = at (juce::MidiMessage::noteOn (midiChannel, note, velocity), 0.0);
    const auto noteOff = juce::MidiMessage::noteOff (midiChannel, note);
    Tally tally;

    // A key released while bypassed.
    const auto held = play (stepSeconds, noteOn);
    tally.expect (held.peak > audiblePeak && held.nonFinite == 0, "a held note sounds", held.describe());
    bypass->setValue (1.0f);
    play (fadeOutSeconds);
    const auto bypassed = play (bypassSeconds - fadeOutSeconds, at (noteOff, 0.1));
    tally.expect (bypassed.peak == 0.0f, "the output is silent while bypassed", bypassed.describe());
    bypass->setValue (0.0f);
    const auto ended = play (releaseSeconds);
    tally.expect (ended.peak < endedPeak && ended.nonFinite == 0, "the note released while bypassed has ended", ended.describe());

    // The pedal lifted while bypassed, after the key was released under it.
    play (stepSeconds, noteOn);
    play (stepSeconds, at (juce::MidiMessage::controllerEvent (midiChannel, sustainPedal, 127), 0.0));
    play (stepSeconds, at (noteOff, 0.0));
    bypass->setValue (1.0f);
    play (bypassSeconds, at (juce::MidiMessage::controllerEvent (midiChannel, sustainPedal, 0), 0.1));
    bypass->setValue (0.0f);
    const auto lifted = play (releaseSeconds);
    tally.expect (lifted.peak < endedPeak && lifted.nonFinite == 0, "the note the pedal held has ended", lifted.describe());

    // A key still held comes back when Bypass ends.
    play (stepSeconds, noteOn);
    bypass->setValue (1.0f);
    play (bypassSeconds);
    bypass->setValue (0.0f);
    const auto back = play (stepSeconds);
    tally.expect (back.peak > audiblePeak && back.nonFinite == 0, "a note still held sounds again after Bypass", back.describe());
    play (stepSeconds, at (noteOff, 0.0));
    const auto last = play (releaseSeconds);
    tally.expect (last.peak < endedPeak, "and ends when released", last.describe());

    instance->releaseResources();
    return tally.finish();
}

} // namespace zeln::host
