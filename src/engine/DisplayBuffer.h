#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include "processor/Handover.h"

// Hands the newest block of samples from the audio thread to the editor through
// three slots: each belongs to exactly one side at a time, so however often the
// writer pushes during a copy, neither side ever touches a slot the other is using.
class DisplayBuffer
{
public:
    static constexpr int capacity = 4096;

    // Audio thread.
    void pushBuffer (const float* data, int numSamples) noexcept
    {
        auto& slot = blocks.writeBuffer();
        const int n = std::clamp (numSamples, 0, capacity);
        if (n > 0)
            std::memcpy (slot.samples.data(), data, sizeof (float) * (size_t) n);
        slot.length = n;
        blocks.publish();
    }

    // Message thread. Returns 0 when nothing new was published since the last pop;
    // an empty push still counts as new and is consumed.
    int popBuffer (float* dest, int maxSamples) noexcept
    {
        if (! blocks.pull())
            return 0;

        const auto& slot = blocks.readBuffer();
        const int n = std::clamp (std::min (maxSamples, slot.length), 0, capacity);
        if (n > 0)
            std::memcpy (dest, slot.samples.data(), sizeof (float) * (size_t) n);
        return n;
    }

private:
    struct Slot
    {
        std::array<float, capacity> samples {};
        int length = 0;
    };

    handover::TripleBuffer<Slot> blocks;   // audio thread writes, editor reads
};
