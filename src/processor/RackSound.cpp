/*
 * Folds a rack's spawn order into an effect sequence, flags and instance bits. Both factories
 * start from an empty RackSound and pass their entries in turn to add, which ignores those it
 * cannot place. Entry order therefore decides effect order and which instance a lowest-free
 * request gets.
 */
#include "processor/RackSound.h"

#include "processor/StoredOrder.h"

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
    // The first effect lands in the lowest byte: F then C gives 0x4346, and unused bytes stay
    // zero.
    for (int i = 0; i < effectCount; ++i)
        packed |= (uint64_t) (uint8_t) effects[(size_t) i] << (8 * i);
    return packed;
}

void RackSound::add (char code, int index) noexcept
{
    // An instance list as the editor keeps it: a bit per present instance.
    auto take = [] (uint32_t& present, int numInstances, int instance)
    {
        // With bits 0 and 2 set this picks 1; when all are taken, instance ends at numInstances
        // and the range check below rejects it.
        if (instance == StoredOrder::lowestFree)
            for (instance = 0; instance < numInstances && (present & (1u << instance)) != 0; ++instance) {}
        if (! juce::isPositiveAndBelow (instance, numInstances) || (present & (1u << instance)) != 0)
            return;
        present |= 1u << instance;
    };

    if (effectIndex (code) >= 0)
    {
        // Skipping duplicates also keeps the write in bounds, since only numEffects distinct
        // letters get past effectIndex.
        if (! hasEffect (code))
            effects[(size_t) effectCount++] = code;
    }
    else if (code == monoCode)
        mono = true;
    else if (code == freezeCode)
        freeze = true;
    else if (code == extraOscCode)
        take (extraOscs, numExtraOscs, index);
    else if (code == waveFollowerCode)
        take (waveFollowers, numWaveFollowers, index);
}

RackSound RackSound::fromOrder (const char* codes, const int* indices, int count) noexcept
{
    RackSound sound;
    for (int i = 0; i < count; ++i)
        sound.add (codes[i], indices[i]);
    return sound;
}

RackSound RackSound::fromText (const juce::String& codes, const juce::String& indices)
{
    RackSound sound;
    for (const auto& entry : StoredOrder::read (codes, indices))
        sound.add (entry.code, entry.index);
    return sound;
}
