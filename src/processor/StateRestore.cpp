#include "processor/StateRestore.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace StateRestore
{

namespace
{
constexpr int base64BitsPerChar = 6;
constexpr int base64CharsPerGroup = 4;      // 24 bits: three whole bytes
constexpr int base64BytesPerGroup = 3;
constexpr int bitsPerByte = 8;
constexpr int maxLengthDigits = 10;
// JUCE reads the byte count as an int.
constexpr int64_t maxDecodedBytes = std::numeric_limits<int>::max();

// JUCE's own text encoding of a MemoryBlock: each character carries six bits, the lowest first;
// its decoder skips any other character without a word.
constexpr char encodingAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr int8_t notEncoding = -1;

constexpr std::array<int8_t, 256> sixBitValues = []
{
    std::array<int8_t, 256> values {};
    values.fill (notEncoding);
    for (int i = 0; i + 1 < (int) sizeof (encodingAlphabet); ++i)
        values[(uint8_t) encodingAlphabet[i]] = (int8_t) i;
    return values;
}();

uint32_t sixBitsOf (char c) noexcept
{
    return (uint32_t) sixBitValues[(uint8_t) c];
}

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

// The byte count of a text in JUCE's encoding, exactly expectedBytes (or at most maxBytes when
// expectedBytes is negative), and where its characters start: a count, a dot and at least
// enough characters of the alphabet, nothing else. Nothing for any other text.
struct Encoded
{
    int64_t bytes = 0;
    const char* characters = nullptr;
};

std::optional<Encoded> checkEncoding (const juce::String& text, int64_t expectedBytes, int64_t maxBytes) noexcept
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
            return std::nullopt;
        bytes = bytes * 10 + (s[digits - 1] - '0');
    }
    if (digits == 0 || digits >= totalBytes || s[digits] != '.')
        return std::nullopt;
    if (expectedBytes >= 0 ? bytes != expectedBytes : bytes > maxBytes)
        return std::nullopt;

    const auto charsNeeded = (bytes * bitsPerByte + base64BitsPerChar - 1) / base64BitsPerChar;
    if (bytes > maxDecodedBytes || totalBytes - digits - 1 < charsNeeded)
        return std::nullopt;
    for (auto i = digits + 1; i < totalBytes; ++i)
        if (sixBitValues[(uint8_t) s[i]] == notEncoding)
            return std::nullopt;
    return Encoded { bytes, s + digits + 1 };
}

// The first numBytes bytes that the characters carry; there are enough of them.
void decodeBytes (const char* characters, uint8_t* out, size_t numBytes) noexcept
{
    size_t written = 0;
    for (; written + base64BytesPerGroup <= numBytes; written += base64BytesPerGroup)
    {
        const auto* c = characters;
        const auto group = sixBitsOf (c[0]) | sixBitsOf (c[1]) << base64BitsPerChar
                           | sixBitsOf (c[2]) << (2 * base64BitsPerChar) | sixBitsOf (c[3]) << (3 * base64BitsPerChar);
        out[written] = (uint8_t) group;
        out[written + 1] = (uint8_t) (group >> bitsPerByte);
        out[written + 2] = (uint8_t) (group >> (2 * bitsPerByte));
        characters += base64CharsPerGroup;
    }

    uint32_t bits = 0;
    int held = 0;
    while (written < numBytes)
    {
        bits |= sixBitsOf (*characters++) << held;
        for (held += base64BitsPerChar; held >= bitsPerByte && written < numBytes; held -= bitsPerByte, bits >>= bitsPerByte)
            out[written++] = (uint8_t) bits;
    }
}
} // namespace

juce::String encodeFloats (const float* data, size_t count)
{
    return juce::MemoryBlock (data, count * sizeof (float)).toBase64Encoding();
}

int64_t decodeFloats (const juce::String& text, int64_t exactFloats, int64_t maxFloats, std::vector<float>& out)
{
    const auto exactBytes = exactFloats >= 0 ? exactFloats * (int64_t) sizeof (float) : -1;
    // The text itself bounds what it decodes to; only the floats kept are decoded.
    const auto encoded = checkEncoding (text, exactBytes, maxDecodedBytes);
    if (! encoded.has_value())
        return -1;

    const auto count = juce::jmin (encoded->bytes / (int64_t) sizeof (float), maxFloats);
    out.resize ((size_t) count);
    decodeBytes (encoded->characters, reinterpret_cast<uint8_t*> (out.data()), (size_t) count * sizeof (float));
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
