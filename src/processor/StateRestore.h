#pragma once

#include <JuceHeader.h>
#include <cstdint>
#include <memory>
#include <vector>
#include "engine/Freeze.h"
#include "engine/Wrap.h"

// Reading and writing the parts of a state tree that need validation.
namespace StateRestore
{
    // Floats as JUCE's MemoryBlock text encoding holds them: the byte count, a dot and enough
    // characters of the encoding's alphabet, nothing else.
    juce::String encodeFloats (const float* data, size_t count);

    // Number of floats decoded into out, or -1, with nothing allocated, when the text is no such
    // encoding of exactly exactFloats floats. With exactFloats negative a text of any length is
    // taken and cut to its first maxFloats floats, which are all that is decoded.
    int64_t decodeFloats (const juce::String& text, int64_t exactFloats, int64_t maxFloats, std::vector<float>& out);

    // A stored value, or fallback when it is missing, not finite or text that is not a number.
    double finiteOr (const juce::var& value, double fallback);
    // The value of a key, or fallback when it is missing, not finite or text that is not a number.
    double readFinite (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
    // Whether a float holds the value: one beyond the float's range would arrive as infinity.
    bool fitsFloat (double value) noexcept;
    // The same for a value kept as a float: one beyond the float's range is no more usable than infinity.
    float readFiniteFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback);
    int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback);
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);

    // Magnet positions read back, which run 0..1: a finite value is held to that range, and one
    // that is not finite repeats the position before it (the centre at the start).
    void keepPositions (float* positions, size_t count) noexcept;

    // Sets "value" of the first PARAM child whose "id" matches; a missing child is not created.
    void setParamValue (juce::ValueTree& state, const juce::String& id, double value);

    // The freeze keys, decoded. A loop that does not decode leaves the record not frozen
    // and without a loop; every other key is kept.
    void readFreeze (const juce::ValueTree& state, FreezeRecord& out);
    // The keys of a record with the switch given apart; the loop goes with it only when on.
    void writeFreeze (juce::ValueTree& state, const FreezeRecord& in, bool active);

    // Ring index taken modulo the capacity and made non-negative.
    inline int wrapIndex (int64_t index, int capacity) noexcept
    {
        return (int) positiveModulo<int64_t> (index, capacity);
    }

    // A list joined by ",", read once from its start: every comma ends a token, so "a,,b,"
    // holds "a", "", "b" and "". The text must outlive the reader.
    class CommaTokens
    {
    public:
        explicit CommaTokens (const juce::String& text) noexcept
            : token (text.getCharPointer()), rest (text.getCharPointer()) {}

        // Moves to the next token; false once the last one has been read.
        bool next() noexcept;
        bool isEmpty() const noexcept { return token.isEmpty() || *token == ','; }
        // The token's first character; 0 for an empty one.
        juce::juce_wchar first() const noexcept { return isEmpty() ? 0 : *token; }
        // The number the token starts with, as juce::String reads one (none: 0). The reading
        // stops at the comma, so the token needs no copy of its own.
        double toDouble() const noexcept { return token.getDoubleValue(); }
        int toInt() const noexcept { return token.getIntValue32(); }

    private:
        juce::String::CharPointerType token, rest;
        bool finished = false;
    };

    // "mod_<slot>_<k>_src" / "_amt": slot and k when the name has exactly that form.
    enum class ModKey { none, source, amount };
    ModKey parseModKey (const juce::String& name, int& slot, int& k) noexcept;
}
