#pragma once

#include <JuceHeader.h>
#include <cstdint>

// The MIDI buffers the block loop fills on the audio thread are reserved for this many bytes
// before blocks run. An event that would take one past them is dropped rather than grow it
// there: some 7,000 three-byte events, far more than a chunk of 2048 samples brings in play.
namespace MidiReserve
{
inline constexpr int bytes = 65536;

// JUCE keeps each event as its sample position, its size and its bytes.
inline constexpr int bytesPerEventBesidesData = (int) (sizeof (int32_t) + sizeof (uint16_t));

inline constexpr int noteOffStatus = 0x80;
inline constexpr int firstSystemStatus = 0xf0;

// Nothing in the instrument reads a system message, and one longer than JUCE keeps in place
// (a SysEx) would need the heap to be read.
inline bool isChannelMessage (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes > 0 && data[0] >= noteOffStatus && data[0] < firstSystemStatus;
}

inline bool fits (const juce::MidiBuffer& midi, int numBytes) noexcept
{
    return midi.data.size() + bytesPerEventBesidesData + numBytes <= bytes;
}

// MidiBuffer::addEvent within the reserve; false, and nothing added, when the event does not fit.
inline bool add (juce::MidiBuffer& midi, const juce::uint8* data, int numBytes, int sampleNumber) noexcept
{
    return fits (midi, numBytes) && midi.addEvent (data, numBytes, sampleNumber);
}

inline bool add (juce::MidiBuffer& midi, const juce::MidiMessage& message, int sampleNumber) noexcept
{
    return add (midi, message.getRawData(), message.getRawDataSize(), sampleNumber);
}

// MidiBuffer::addEvents within the reserve: the channel messages of other from startSample on,
// numSamples of them (all when negative), moved by sampleDelta; those that do not fit are dropped.
inline void addEvents (juce::MidiBuffer& midi, const juce::MidiBuffer& other, int startSample, int numSamples,
                       int sampleDelta) noexcept
{
    for (auto i = other.findNextSamplePosition (startSample); i != other.cend(); ++i)
    {
        const auto event = *i;
        if (numSamples >= 0 && event.samplePosition >= startSample + numSamples)
            break;
        if (isChannelMessage (event.data, event.numBytes))
            add (midi, event.data, event.numBytes, event.samplePosition + sampleDelta);
    }
}
} // namespace MidiReserve
