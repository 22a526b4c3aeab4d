#include "processor/RackSound.h"

#include <vector>

int RackSound::effectIndex (char letter) noexcept
{
    for (int i = 0; i < numEffects; ++i)
        if (effectLetters[(size_t) i] == letter)
            return i;
    return -1;
}

bool RackSound::hasEffect (char letter) const noexcept
{
    for (int i = 0; i < effectCount; ++i)
        if (effects[(size_t) i] == letter)
            return true;
    return false;
}

uint64_t RackSound::packedEffects() const noexcept
{
    uint64_t packed = 0;
    for (int i = 0; i < effectCount; ++i)
        packed |= (uint64_t) (uint8_t) effects[(size_t) i] << (8 * i);
    return packed;
}

RackSound RackSound::fromOrder (const char* codes, const int* indices, int count) noexcept
{
    // An instance list as the editor keeps it: a bit per present instance.
    auto take = [] (uint32_t& present, int numInstances, int index)
    {
        if (index < 0)
            for (index = 0; index < numInstances && (present & (1u << index)) != 0; ++index) {}
        if (index >= numInstances || (present & (1u << index)) != 0)
            return;
        present |= 1u << index;
    };

    RackSound sound;
    for (int i = 0; i < std::min (count, maxEntries); ++i)
    {
        const char code = codes[i];
        if (effectIndex (code) >= 0)
        {
            if (! sound.hasEffect (code))
                sound.effects[(size_t) sound.effectCount++] = code;
        }
        else if (code == monoCode)
            sound.mono = true;
        else if (code == freezeCode)
            sound.freeze = true;
        else if (code == extraOscCode)
            take (sound.extraOscs, numExtraOscs, indices[i]);
        else if (code == waveFollowerCode)
            take (sound.waveFollowers, numWaveFollowers, indices[i]);
    }
    return sound;
}

RackSound RackSound::fromText (const juce::String& codes, const juce::String& indices)
{
    const auto codeTokens = juce::StringArray::fromTokens (codes, ",", "");
    const auto indexTokens = juce::StringArray::fromTokens (indices, ",", "");
    if (codes.isEmpty())
        return {};

    const int count = std::min (codeTokens.size(), maxEntries);
    std::vector<char> c ((size_t) count);
    std::vector<int> k ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto first = codeTokens[i].isEmpty() ? juce::juce_wchar (0) : codeTokens[i][0];
        c[(size_t) i] = first > 0 && first < 128 ? (char) first : char (0);
        k[(size_t) i] = i < indexTokens.size() ? indexTokens[i].getIntValue() : -1;
    }
    return fromOrder (c.data(), k.data(), count);
}
