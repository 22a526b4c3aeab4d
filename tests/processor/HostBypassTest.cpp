#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/OutputStage.h"
#include "processor/PluginProcessor.h"
#include "support/Parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

// The host's Bypass, as the VST3 wrapper drives it: processBlockBypassed instead of
// processBlock while it is on. The output is silent, but the keyboard is still followed, so
// that no note sounds after Bypass that the keyboard no longer holds.
namespace HostBypassTests
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr float silentLevel = 1.0e-4f;   // -80 dBFS
const int chord[] { 48, 52, 55, 60 };

enum class Act { chordOn, chordOff, pedalDown, pedalUp, allNotesOff, allSoundOff, bypassOn, bypassOff };
struct Event { double seconds; Act act; };

struct Player
{
    TempHome home;
    ZelnProcessor p;
    juce::AudioBuffer<float> out { 2, block };
    bool bypassed = false;

    Player()
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        testsupport::setPlain (p, "brickwallLimiter", 0.0f);
        p.apvts.getParameter ("oscShape")->setValueNotifyingHost (0.2857f);   // saw
        p.apvts.getParameter ("gain")->setValueNotifyingHost (0.2f);
    }

    static void add (juce::MidiBuffer& midi, Act act, int at)
    {
        auto cc = [&] (int number, int value) { midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), at); };
        switch (act)
        {
            case Act::chordOn:     for (int n : chord) midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), at); break;
            case Act::chordOff:    for (int n : chord) midi.addEvent (juce::MidiMessage::noteOff (1, n), at); break;
            case Act::pedalDown:   cc (64, 127); break;
            case Act::pedalUp:     cc (64, 0); break;
            case Act::allNotesOff: cc (123, 0); break;
            case Act::allSoundOff: cc (120, 0); break;
            default: break;
        }
    }

    // Left channel of every block until the given time; the events land on their samples,
    // Bypass switches at the block it falls in, as a host's parameter change does.
    std::vector<float> play (const std::vector<Event>& events, double seconds)
    {
        std::vector<float> left;
        const auto total = (int64_t) (seconds * rate);
        for (int64_t start = 0; start < total; start += block)
        {
            juce::MidiBuffer midi;
            for (const auto& e : events)
            {
                const auto at = (int64_t) std::llround (e.seconds * rate) - start;
                if (at < 0 || at >= block)
                    continue;
                if (e.act == Act::bypassOn || e.act == Act::bypassOff)
                    bypassed = e.act == Act::bypassOn;
                else
                    add (midi, e.act, (int) at);
            }
            if (bypassed)
                p.processBlockBypassed (out, midi);
            else
                p.processBlock (out, midi);
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + block);
        }
        return left;
    }

    // Where the block in which a time falls starts, in seconds.
    static double blockStart (double seconds) { return (double) (std::llround (seconds * rate) / block * block) / rate; }

    static float peak (const std::vector<float>& samples, double fromSeconds, double toSeconds)
    {
        float largest = 0.0f;
        const auto to = std::min (samples.size(), (size_t) (toSeconds * rate));
        for (auto i = (size_t) (fromSeconds * rate); i < to; ++i)
            largest = std::max (largest, std::abs (samples[i]));
        return largest;
    }
};
} // namespace

// Keys released, the pedal lifted and All Notes Off or All Sound Off sent while bypassed end
// their notes: nothing sounds once Bypass ends, the output was silent meanwhile, and a note
// played afterwards starts and ends as usual. Before, the chord came back at 0.5 and never ended.
TEST (HostBypass, TheKeyboardIsFollowedWhileBypassed)
{
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        double bypassFrom, bypassTo;
    };
    const Case cases[] = {
        { "keys released", { { 0.0, Act::chordOn }, { 0.3, Act::bypassOn }, { 0.5, Act::chordOff }, { 1.0, Act::bypassOff } }, 0.3, 1.0 },
        { "pedal lifted", { { 0.0, Act::chordOn }, { 0.2, Act::pedalDown }, { 0.5, Act::chordOff }, { 0.8, Act::bypassOn },
                            { 1.0, Act::pedalUp }, { 1.2, Act::bypassOff } }, 0.8, 1.2 },
        { "All Notes Off", { { 0.0, Act::chordOn }, { 0.3, Act::bypassOn }, { 0.6, Act::allNotesOff }, { 1.0, Act::bypassOff } }, 0.3, 1.0 },
        { "All Sound Off", { { 0.0, Act::chordOn }, { 0.3, Act::bypassOn }, { 0.6, Act::allSoundOff }, { 1.0, Act::bypassOff } }, 0.3, 1.0 },
    };
    constexpr double runSeconds = 3.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player;
        const auto left = player.play (c.events, runSeconds);
        EXPECT_GT (Player::peak (left, 0.0, c.bypassFrom), 0.05f);
        EXPECT_EQ (Player::peak (left, Player::blockStart (c.bypassFrom), Player::blockStart (c.bypassTo)), 0.0f);
        EXPECT_LT (Player::peak (left, runSeconds - 1.0, runSeconds), silentLevel);

        const auto after = player.play ({ { 0.0, Act::chordOn }, { 0.3, Act::chordOff } }, 2.0);
        EXPECT_GT (Player::peak (after, 0.0, 0.3), 0.05f);
        EXPECT_LT (Player::peak (after, 1.0, 2.0), silentLevel);
    }
}

// A chord still held when Bypass ends comes back from 0 over the first milliseconds, and then
// sounds bit for bit as from an instance that was never bypassed: the voices moved on unheard.
TEST (HostBypass, AHeldChordFadesBackInWhereAnUnbypassedOneWouldBe)
{
    Player bypassed, plain;
    const auto heard = bypassed.play ({ { 0.0, Act::chordOn }, { 0.3, Act::bypassOn }, { 1.0, Act::bypassOff } }, 1.5);
    const auto reference = plain.play ({ { 0.0, Act::chordOn } }, 1.5);

    const auto back = (size_t) std::llround (Player::blockStart (1.0) * rate);
    const int fadeLength = OutputStage::FadeIn::lengthAt (rate);
    ASSERT_GT (Player::peak (reference, 1.0, 1.5), 0.05f);
    EXPECT_EQ (heard[back], 0.0f);
    for (size_t i = back; i < heard.size(); ++i)
    {
        float expected = reference[i];
        if (i - back < (size_t) fadeLength)
            expected *= (float) (i - back) / (float) fadeLength;
        ASSERT_EQ (std::bit_cast<uint32_t> (heard[i]), std::bit_cast<uint32_t> (expected)) << "sample " << i;
    }
}
} // namespace HostBypassTests
