#pragma once

#include <JuceHeader.h>
#include <bitset>
#include <cstdint>

// The MIDI buffers the block loop fills on the audio thread are reserved before blocks run and
// never grow there. A chunk's ordinary events fill them up to a share; a flood past it loses its
// latest ordinary events, but never an event that ends a note (a release): its note would sound on.
namespace MidiReserve
{
// JUCE keeps each event as its sample position, its size and its bytes.
inline constexpr int bytesPerEventBesidesData = (int) (sizeof (int32_t) + sizeof (uint16_t));
inline constexpr int channelEventBytes = bytesPerEventBesidesData + 3;

inline int storedSize (int numBytes) noexcept { return bytesPerEventBesidesData + numBytes; }

// What a chunk's ordinary events may take: some 7,000 three-byte events, far more than a chunk
// of at most maxChunkSamples brings in play.
inline constexpr int forEvents = 65536;
inline constexpr int maxChunkSamples = 2048;

// Room beyond that for the releases the note sequencer adds after the host's events: its note-ons
// past the share are dropped and never sound, so it adds at most a note-off for each pitch still
// sounding and an All Notes Off at each sample.
inline constexpr int numNotes = 128;
inline constexpr int forReleases = (numNotes + maxChunkSamples) * channelEventBytes;

// The most a chunk's MIDI takes.
inline constexpr int bytes = forEvents + forReleases;

// What the buffers are reserved for: mono passes on at most two channel messages (a note-off
// before a note-on) for each it reads.
inline constexpr int capacity = 2 * bytes;

inline constexpr int noteOffStatus = 0x80;
inline constexpr int noteOnStatus = 0x90;
inline constexpr int controllerStatus = 0xb0;
inline constexpr int firstSystemStatus = 0xf0;
inline constexpr int numChannels = 16;

// The controllers whose message ends notes: the pedals when they come up, and the two that end every note.
inline constexpr int sustainController = 64;
inline constexpr int sostenutoController = 66;
inline constexpr int allSoundOffController = 120;
inline constexpr int allNotesOffController = 123;
inline constexpr int pedalDown = 64;

// Nothing in the instrument reads a system message, and one longer than JUCE keeps in place
// (a SysEx) would need the heap to be read.
inline bool isChannelMessage (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes > 0 && data[0] >= noteOffStatus && data[0] < firstSystemStatus;
}

// A note-off (or a note-on of velocity 0), a pedal let up, All Notes Off or All Sound Off.
inline bool isRelease (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 3)
        return false;
    const int status = data[0] & 0xf0;
    if (status == noteOffStatus || (status == noteOnStatus && data[2] == 0))
        return true;
    if (status != controllerStatus)
        return false;
    const int controller = data[1];
    return controller == allNotesOffController || controller == allSoundOffController
           || ((controller == sustainController || controller == sostenutoController) && data[2] < pedalDown);
}

// The releases that differ in what they can end: per channel, one slot for each note's note-off,
// then one each for the two pedals, All Notes Off and All Sound Off.
inline constexpr int releaseSlotsPerChannel = numNotes + 4;
inline constexpr int numReleaseSlots = numChannels * releaseSlotsPerChannel;

// However many releases a chunk brings, one of each slot fits in the share.
static_assert (numReleaseSlots * channelEventBytes <= forEvents);

// The slot of a release.
inline int releaseSlot (const juce::uint8* data) noexcept
{
    const int base = (data[0] & 0x0f) * releaseSlotsPerChannel;
    if ((data[0] & 0xf0) != controllerStatus)
        return base + (data[1] & 0x7f);
    switch (data[1])
    {
        case sustainController:     return base + numNotes;
        case sostenutoController:   return base + numNotes + 1;
        case allNotesOffController: return base + numNotes + 2;
        default:                    return base + numNotes + 3;   // All Sound Off
    }
}

// MidiBuffer::addEvent within the chunk's share: an ordinary event within forEvents, a release
// within bytes. False, and nothing added, when the event does not fit.
inline bool add (juce::MidiBuffer& midi, const juce::uint8* data, int numBytes, int sampleNumber) noexcept
{
    const int limit = isRelease (data, numBytes) ? bytes : forEvents;
    return midi.data.size() + storedSize (numBytes) <= limit && midi.addEvent (data, numBytes, sampleNumber);
}

inline bool add (juce::MidiBuffer& midi, const juce::MidiMessage& message, int sampleNumber) noexcept
{
    return add (midi, message.getRawData(), message.getRawDataSize(), sampleNumber);
}

// MidiBuffer::addEvent for mono's rewriting of a chunk, which the reserve always holds.
inline bool addRewritten (juce::MidiBuffer& midi, const juce::uint8* data, int numBytes, int sampleNumber) noexcept
{
    return midi.data.size() + storedSize (numBytes) <= capacity && midi.addEvent (data, numBytes, sampleNumber);
}

// MidiBuffer::addEvents within the ordinary share, for the host's events of a chunk: the channel
// messages of other from startSample on, numSamples of them (all when negative), moved by
// sampleDelta. When they do not all fit, every release is kept and the ordinary events that fit
// beside them. When even the releases do not, the first of each slot is kept and nothing else:
// with no ordinary event kept between them, a later release of the slot has nothing left to end.
inline void addEvents (juce::MidiBuffer& midi, const juce::MidiBuffer& other, int startSample, int numSamples,
                       int sampleDelta) noexcept
{
    const auto first = other.findNextSamplePosition (startSample);
    auto inSlice = [&] (const juce::MidiMessageMetadata& event)
    { return numSamples < 0 || event.samplePosition < startSample + numSamples; };

    int releaseBytes = 0;
    for (auto i = first; i != other.cend() && inSlice (*i); ++i)
        if (const auto event = *i; isChannelMessage (event.data, event.numBytes) && isRelease (event.data, event.numBytes))
            releaseBytes += storedSize (event.numBytes);

    const int room = forEvents - midi.data.size();
    const bool releasesFit = releaseBytes <= room;
    int ordinaryLeft = room - releaseBytes;
    std::bitset<numReleaseSlots> released;
    for (auto i = first; i != other.cend() && inSlice (*i); ++i)
    {
        const auto event = *i;
        if (! isChannelMessage (event.data, event.numBytes))
            continue;
        bool keep = false;
        if (isRelease (event.data, event.numBytes))
        {
            const int slot = releaseSlot (event.data);
            keep = releasesFit || ! released.test ((size_t) slot);
            released.set ((size_t) slot);
        }
        else if (storedSize (event.numBytes) <= ordinaryLeft)
        {
            ordinaryLeft -= storedSize (event.numBytes);
            keep = true;
        }
        if (keep)
            midi.addEvent (event.data, event.numBytes, event.samplePosition + sampleDelta);
    }
}
} // namespace MidiReserve
