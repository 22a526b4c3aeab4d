#include "processor/StateRestore.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace StateRestore
{

namespace
{
constexpr int base64BitsPerChar = 6;
constexpr int maxLengthDigits = 10;
// JUCE reads the byte count as an int.
constexpr int64_t maxDecodedBytes = std::numeric_limits<int>::max();

// A decimal number and nothing else but spaces around it: JUCE would read "0x10" or "36 voices"
// as far as their first digits go, and text without digits as 0.
bool isDecimalText (const juce::String& text) noexcept
{
    // The trimmed copy must outlive the pointer that walks it.
    const auto trimmed = text.trim();
    auto c = trimmed.getCharPointer();
    if (*c == '-' || *c == '+')
        ++c;
    int digits = 0;
    for (; c.isDigit(); ++c)
        ++digits;
    if (*c == '.')
        for (++c; c.isDigit(); ++c)
            ++digits;
    if (digits == 0)
        return false;
    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        if (! c.isDigit())
            return false;
        while (c.isDigit())
            ++c;
    }
    return c.isEmpty();
}

// JUCE's own text encoding: its decoder skips any other character without a word.
bool isEncodingCharacter (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}
} // namespace

bool decodeBlock (const juce::String& text, int64_t expectedBytes, int64_t maxBytes, juce::MemoryBlock& out)
{
    // JUCE's decoder sizes its block from the decimal prefix alone; a forged
    // prefix must never decide how much memory is taken.
    const auto* s = text.toRawUTF8();
    const auto totalBytes = (int64_t) text.getNumBytesAsUTF8();
    int64_t bytes = 0;
    int digits = 0;
    while (digits < totalBytes && s[digits] >= '0' && s[digits] <= '9')
    {
        if (++digits > maxLengthDigits)
            return false;
        bytes = bytes * 10 + (s[digits - 1] - '0');
    }
    if (digits == 0 || digits >= totalBytes || s[digits] != '.')
        return false;
    if (expectedBytes >= 0 ? bytes != expectedBytes : bytes > maxBytes)
        return false;

    const auto charsNeeded = (bytes * 8 + base64BitsPerChar - 1) / base64BitsPerChar;
    if (bytes > maxDecodedBytes || totalBytes - digits - 1 < charsNeeded)
        return false;
    for (auto i = digits + 1; i < totalBytes; ++i)
        if (! isEncodingCharacter (s[i]))
            return false;

    return out.fromBase64Encoding (text) && (int64_t) out.getSize() == bytes;
}

juce::String encodeFloats (const float* data, size_t count)
{
    return juce::MemoryBlock (data, count * sizeof (float)).toBase64Encoding();
}

int64_t decodeFloats (const juce::String& text, int64_t exactFloats, int64_t maxFloats, std::vector<float>& out)
{
    juce::MemoryBlock block;
    const auto exactBytes = exactFloats >= 0 ? exactFloats * (int64_t) sizeof (float) : -1;
    // The text itself bounds what it decodes to.
    if (! decodeBlock (text, exactBytes, maxDecodedBytes, block))
        return -1;

    const auto count = juce::jmin ((int64_t) block.getSize() / (int64_t) sizeof (float), maxFloats);
    out.resize ((size_t) count);
    if (count > 0)
        std::memcpy (out.data(), block.getData(), (size_t) count * sizeof (float));
    return count;
}

double finiteOr (const juce::var& value, double fallback)
{
    // A stored file holds every value as text.
    if (value.isVoid() || (value.isString() && ! isDecimalText (value.toString())))
        return fallback;
    const auto d = (double) value;
    return std::isfinite (d) ? d : fallback;
}

double readFinite (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    const auto* v = tree.getPropertyPointer (key);
    return v != nullptr ? finiteOr (*v, fallback) : fallback;
}

bool fitsFloat (double value) noexcept
{
    return std::abs (value) <= (double) std::numeric_limits<float>::max();
}

float readFiniteFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto d = readFinite (tree, key, fallback);
    return fitsFloat (d) ? (float) d : fallback;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto* v = tree.getPropertyPointer (key);
    if (v == nullptr)
        return fallback;
    if (v->isDouble())
    {
        // A double out of int range would be undefined to convert.
        const auto d = (double) *v;
        if (! std::isfinite (d) || d <= (double) std::numeric_limits<int>::min()
            || d >= (double) std::numeric_limits<int>::max())
            return fallback;
    }
    return (int) *v;
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    const auto* v = tree.getPropertyPointer (key);
    return v != nullptr ? (bool) *v : fallback;
}

void keepPositions (float* positions, size_t count) noexcept
{
    constexpr float centre = 0.5f;
    float previous = centre;
    for (size_t i = 0; i < count; ++i)
    {
        auto& v = positions[i];
        v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : previous;
        previous = v;
    }
}

void setParamValue (juce::ValueTree& state, const juce::String& id, double value)
{
    auto child = state.getChildWithProperty ("id", id);
    if (child.isValid())
        child.setProperty ("value", value, nullptr);
}

void readFreeze (const juce::ValueTree& state, FreezeRecord& out)
{
    constexpr int last = Freeze::capacity - 1;
    const FreezeRecord defaults;

    out.active = readBool (state, "freezeActive", false);
    out.length = juce::jlimit (0, Freeze::capacity, readInt (state, "freezeLength", defaults.length));
    out.writePos = juce::jlimit (0, last, readInt (state, "freezeWritePos", 0));
    out.bpm = readFinite (state, "freezeBpm", defaults.bpm);
    out.timeSigNum = readInt (state, "freezeTimeSigNum", defaults.timeSigNum);
    out.bars = readInt (state, "freezeBars", defaults.bars);
    out.sampleRate = readFinite (state, "freezeSampleRate", defaults.sampleRate);
    out.ppq = readFinite (state, "freezePpq", 0.0);
    out.loopStartBufPos = juce::jlimit (0, last, readInt (state, "freezeLoopStartBufPos", 0));

    out.left.clear();
    out.right.clear();
    const auto textL = state.getProperty ("freezeBufL").toString();
    const auto textR = state.getProperty ("freezeBufR").toString();
    if (textL.isEmpty() || textR.isEmpty())
        return;

    const auto sizeL = decodeFloats (textL, -1, Freeze::capacity, out.left);
    const auto sizeR = sizeL < 0 ? -1 : decodeFloats (textR, -1, Freeze::capacity, out.right);
    if (sizeL < 0 || sizeR < 0)
    {
        // A frozen loop that cannot be read would play whatever the buffers hold.
        out.active = false;
        out.left.clear();
        out.right.clear();
        return;
    }

    const auto n = (size_t) juce::jmin (sizeL, sizeR);
    out.left.resize (n);
    out.right.resize (n);
    // A sample that is no number would silence every block the loop plays in; it plays as silence itself.
    for (auto* channel : { &out.left, &out.right })
        for (auto& sample : *channel)
            if (! std::isfinite (sample))
                sample = 0.0f;
}

void writeFreeze (juce::ValueTree& state, const FreezeRecord& in, bool active)
{
    state.setProperty ("freezeActive", active, nullptr);
    state.setProperty ("freezeLength", in.length, nullptr);
    state.setProperty ("freezeWritePos", in.writePos, nullptr);
    state.setProperty ("freezeBpm", in.bpm, nullptr);
    state.setProperty ("freezeTimeSigNum", in.timeSigNum, nullptr);
    state.setProperty ("freezeBars", in.bars, nullptr);
    state.setProperty ("freezeSampleRate", in.sampleRate, nullptr);
    state.setProperty ("freezePpq", in.ppq, nullptr);
    state.setProperty ("freezeLoopStartBufPos", in.loopStartBufPos, nullptr);

    if (active && ! in.left.empty() && in.left.size() == in.right.size())
    {
        state.setProperty ("freezeBufL", encodeFloats (in.left.data(), in.left.size()), nullptr);
        state.setProperty ("freezeBufR", encodeFloats (in.right.data(), in.right.size()), nullptr);
    }
}

bool CommaTokens::next() noexcept
{
    if (finished)
        return false;
    token = rest;
    while (! rest.isEmpty() && *rest != ',')
        ++rest;
    if (rest.isEmpty())
        finished = true;
    else
        ++rest;
    return true;
}

namespace
{
// Reads a decimal number without sign or leading zeros; advances p.
bool readPlainNumber (const juce::juce_wchar*& p, int maxValue, int& value) noexcept
{
    if (*p < '0' || *p > '9')
        return false;
    if (*p == '0' && p[1] >= '0' && p[1] <= '9')
        return false;
    value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (int) (*p - '0');
        if (value > maxValue)
            return false;
        ++p;
    }
    return true;
}
} // namespace

ModKey parseModKey (const juce::String& name, int& slot, int& k) noexcept
{
    // Long enough for "mod_399_7_src"; anything longer is not a mapping key.
    constexpr int maxKeyLength = 24;
    if (! name.startsWith ("mod_"))
        return ModKey::none;

    juce::juce_wchar buffer[maxKeyLength + 4] {}; // zero padding past the last character
    int length = 0;
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (length == maxKeyLength)
            return ModKey::none;
        buffer[length++] = *c;
    }

    const juce::juce_wchar* p = buffer + 4;
    constexpr int slotLimit = 399, entryLimit = 7;
    if (! readPlainNumber (p, slotLimit, slot) || *p++ != '_' || ! readPlainNumber (p, entryLimit, k) || *p++ != '_')
        return ModKey::none;

    auto is = [p] (const char* word)
    {
        return p[0] == (juce::juce_wchar) word[0] && p[1] == (juce::juce_wchar) word[1]
            && p[2] == (juce::juce_wchar) word[2] && p[3] == 0;
    };
    if (is ("src"))
        return ModKey::source;
    if (is ("amt"))
        return ModKey::amount;
    return ModKey::none;
}

} // namespace StateRestore
