#pragma once

#include <JuceHeader.h>
#include <cstdint>
#include <memory>
#include <vector>

// The freeze keys of a restored state, decoded and parked until the freeze
// engine's buffers exist. The restore writes it while processing is suspended
// and then sets the processor's pendingFreeze; the block loop copies it into
// the engine (already decoded, so nothing is allocated on the audio thread)
// and clears pendingFreeze. Until the freeze stage runs, the record also
// stands in for the engine when a state is saved, so no key is lost.
struct PendingFreezeState
{
    static constexpr int capacity = 12288000; // samples per channel of the freeze loop

    bool active = false;
    int32_t length = 0;
    int32_t writePos = 0;
    double bpm = 120.0;
    int32_t timeSigNum = 4;
    int32_t bars = 4;
    double sampleRate = 44100.0;
    double ppq = 0.0;
    int32_t loopStartBufPos = 0;
    std::vector<float> left, right; // equal length, at most capacity; empty when the state held no loop

    bool operator== (const PendingFreezeState&) const = default;
};

// Reading and writing the parts of a state tree that need validation.
namespace StateRestore
{
    // Nesting that a saved state never comes near (root, PARAM / MotionCapture);
    // deeper documents would only exhaust the parser's stack.
    constexpr int maxXmlDepth = 16;

    // JUCE binary XML chunk to an element; nullptr when the bytes are not a
    // well-formed, shallow document.
    std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, int sizeInBytes);

    // Nesting depth of an XML text, counted without parsing; stops early once over limit.
    int xmlDepth (const char* text, size_t numBytes, int limit) noexcept;

    // A MemoryBlock text encoding of exactly expectedBytes (or at most maxBytes when
    // expectedBytes is negative). False, and nothing allocated, for any other text.
    bool decodeBlock (const juce::String& text, int64_t expectedBytes, int64_t maxBytes, juce::MemoryBlock& out);

    juce::String encodeFloats (const float* data, size_t count);

    // Number of floats decoded into out (at most maxFloats), or -1 when the text is unusable.
    int64_t decodeFloats (const juce::String& text, int64_t exactFloats, int64_t maxFloats, std::vector<float>& out);

    double readFinite (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
    int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback);
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);

    void readFreeze (const juce::ValueTree& state, PendingFreezeState& out);
    void writeFreeze (juce::ValueTree& state, const PendingFreezeState& in);

    // Ring index taken modulo the capacity and made non-negative.
    inline int wrapIndex (int64_t index, int capacity) noexcept
    {
        const auto r = index % capacity;
        return (int) (r < 0 ? r + capacity : r);
    }

    // "mod_<slot>_<k>_src" / "_amt": slot and k when the name has exactly that form.
    enum class ModKey { none, source, amount };
    ModKey parseModKey (const juce::String& name, int& slot, int& k) noexcept;
}
