#include <gtest/gtest.h>
#include "engine/MidiReserve.h"

#include <functional>
#include <set>
#include <vector>

namespace MidiReserveTests
{

namespace
{

constexpr int chunkStart = 2048;   // the slice copied, moved to 0
constexpr int chunkLength = 2048;

struct Event
{
    int position;
    std::vector<juce::uint8> bytes;
    bool operator== (const Event&) const = default;
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "@" << e.position;
    for (auto b : e.bytes)
        os << " " << std::hex << (int) b << std::dec;
    return os;
}

std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;
    for (const auto e : midi)
        events.push_back ({ e.samplePosition, std::vector<juce::uint8> (e.data, e.data + e.numBytes) });
    return events;
}

juce::MidiMessage messageOf (const Event& e) { return juce::MidiMessage (e.bytes.data(), (int) e.bytes.size()); }

bool isSystem (const Event& e) { return e.bytes[0] >= 0xf0; }

bool isRelease (const Event& e)
{
    const auto m = messageOf (e);
    return m.isNoteOff() || m.isSustainPedalOff() || m.isSostenutoPedalOff() || m.isAllNotesOff() || m.isAllSoundOff();
}

// Releases of one kind: what a later one can end, an earlier one has ended already when nothing
// came between.
std::pair<int, int> kindOf (const Event& e)
{
    const auto m = messageOf (e);
    return { m.getChannel(), m.isNoteOff() ? m.getNoteNumber() : 128 + m.getControllerNumber() };
}

enum class Fit { everything, releasesAndTheEarliest, aReleaseOfEachKind };

struct Case
{
    const char* name;
    std::function<void (juce::MidiBuffer&)> fill;   // at chunkStart onwards
    Fit fit;
};

} // namespace

// A chunk's host events copied into its reserve: the channel messages only (no SysEx nor other
// system message, which nothing reads), in their order and at their samples. When they do not all
// fit, the ordinary events dropped are the latest and no release is; when even the releases pass
// the share, the first release of each kind on each channel is kept. Before, whatever came last
// was dropped, releases too.
TEST (MidiReserve, TheHostsEventsKeepEveryRelease)
{
    using M = juce::MidiMessage;
    const juce::uint8 gsBody[] = { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7f, 0x00, 0x41 };
    const Case cases[] = {
        { "a chunk that fits",
          [&] (juce::MidiBuffer& m)
          {
              m.addEvent (M::createSysExMessage (gsBody, (int) std::size (gsBody)), chunkStart);
              for (int e = 0; e < 300; ++e)
              {
                  m.addEvent (M::noteOn (1 + e % 3, 40 + e % 30, (juce::uint8) 90), chunkStart + e);
                  m.addEvent (M::midiClock(), chunkStart + e);
                  m.addEvent (M::noteOff (1 + e % 3, 40 + e % 30), chunkStart + e + 5);
              }
          },
          Fit::everything },
        { "mod-wheel moves past the share, releases among them",
          [] (juce::MidiBuffer& m)
          {
              for (int e = 0; e < 9000; ++e)
              {
                  const int at = chunkStart + e * chunkLength / 9000;
                  m.addEvent (e % 97 == 0 ? M::controllerEvent (2, 64, 0)
                              : e % 89 == 0 ? M::noteOff (3, e % 128)
                              : e % 83 == 0 ? M::allNotesOff (4)
                                            : M::controllerEvent (1, 1, e % 128),
                              at);
              }
              m.addEvent (M::noteOff (1, 60), chunkStart + chunkLength - 1);
          },
          Fit::releasesAndTheEarliest },
        { "note-offs past even the share",
          [] (juce::MidiBuffer& m)
          {
              for (int e = 0; e < 20000; ++e)
              {
                  const int at = chunkStart + e * chunkLength / 20000;
                  m.addEvent (e % 5 == 0 ? M::controllerEvent (1, 1, e % 128) : M::noteOff (1 + e % 16, (e / 16) % 128), at);
              }
              m.addEvent (M::allSoundOff (7), chunkStart + chunkLength - 1);
          },
          Fit::aReleaseOfEachKind },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer host;
        host.addEvent (M::noteOff (1, 50), 0);   // before the slice
        c.fill (host);
        host.addEvent (M::noteOff (1, 51), chunkStart + chunkLength);   // after it

        juce::MidiBuffer chunk;
        chunk.ensureSize (1 << 20);
        MidiReserve::addEvents (chunk, host, chunkStart, chunkLength, -chunkStart);

        std::vector<Event> channel;
        for (auto e : eventsOf (host))
            if (e.position >= chunkStart && e.position < chunkStart + chunkLength && ! isSystem (e))
                channel.push_back ({ e.position - chunkStart, e.bytes });
        const auto kept = eventsOf (chunk);
        if (c.fit == Fit::everything)
        {
            EXPECT_EQ (kept, channel);
            continue;
        }

        // Every kept event is the next of the source's still to come: order and samples stand.
        size_t next = 0;
        std::vector<bool> taken (channel.size(), false);
        for (const auto& e : kept)
        {
            while (next < channel.size() && ! (channel[next] == e))
                ++next;
            ASSERT_LT (next, channel.size()) << "an event out of order or moved, at " << e.position;
            taken[next++] = true;
        }

        std::set<std::pair<int, int>> kinds;
        int ordinaryKept = 0, ordinaryKeptAfterADrop = 0, releasesDropped = 0, releasesRepeated = 0;
        bool ordinaryDropped = false;
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const auto& e = channel[i];
            if (! isRelease (e))
            {
                // Only the latest are dropped, and all of them beside releases past the share.
                ordinaryKeptAfterADrop += taken[i] && ordinaryDropped ? 1 : 0;
                ordinaryDropped = ordinaryDropped || ! taken[i];
                ordinaryKept += taken[i] ? 1 : 0;
                continue;
            }
            const bool firstOfKind = kinds.insert (kindOf (e)).second;
            const bool wanted = firstOfKind || c.fit == Fit::releasesAndTheEarliest;
            releasesDropped += wanted && ! taken[i] ? 1 : 0;
            releasesRepeated += ! wanted && taken[i] ? 1 : 0;
        }
        EXPECT_EQ (releasesDropped, 0);
        EXPECT_EQ (releasesRepeated, 0);
        EXPECT_EQ (ordinaryKeptAfterADrop, 0);
        EXPECT_TRUE (ordinaryDropped);
        if (c.fit == Fit::aReleaseOfEachKind)
            EXPECT_EQ (ordinaryKept, 0);
        else
            EXPECT_GT (ordinaryKept, 5000);
    }
}

} // namespace MidiReserveTests
