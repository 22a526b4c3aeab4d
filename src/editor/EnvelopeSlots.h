#pragma once

#include <array>

#include "editor/KnobBindings.h"

namespace EnvelopeSlots
{
inline constexpr int count = 8;

// The modulation slots of an envelope's Attack, Decay, Sustain, Release and Depth, then its three
// curves; -1 for a parameter the cache has no entry for.
inline std::array<int, count> of (ParamCache& cache, const juce::String& suffix)
{
    const char* const bases[] { "attack", "decay", "sustain", "release", "envDepth",
                                "attackCurve", "decayCurve", "releaseCurve" };
    std::array<int, count> slots {};
    for (size_t k = 0; k < slots.size(); ++k)
        slots[k] = KnobBindings::targetSlot (cache, bases[k] + suffix);
    return slots;
}
} // namespace EnvelopeSlots
