#pragma once

#include "processor/Handover.h"
#include <cstdint>

// Sixteen grab slots: parameters (or magnets) that a macro currently moves
// relative to where they stood when the move began.
class GrabRelease
{
public:
    struct Slot
    {
        handover::Relaxed<bool> active { false };
        handover::Relaxed<int32_t> target { -1 };
        handover::Relaxed<float> amount { 1.0f };
        handover::Relaxed<float> base { 0.5f };
        handover::Relaxed<float> reference { 0.0f };
        handover::Relaxed<bool> started { false };
    };

    static constexpr int numSlots = 16;

    int findSlot (int target) const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (slots[i].active && slots[i].target == target)
                return i;
        return -1;
    }

    void release (int index) noexcept
    {
        if (index >= 0 && index < numSlots)
            slots[index] = Slot {};
    }

    void releaseAll() noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            release (i);
    }

    Slot slots[numSlots];
};
