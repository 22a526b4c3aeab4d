#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// Hands the newest block of samples from the audio thread to the editor. Three
// slots: the writer fills its own, then swaps it for the published one; the
// reader swaps its own for the published one when that is new. Each slot
// belongs to exactly one side at a time, so however often the writer pushes
// during a copy, neither side ever touches a slot the other is using.
class DisplayBuffer
{
public:
    static constexpr int capacity = 4096;

    DisplayBuffer() noexcept
    {
        for (auto& slot : slots)
            slot.samples.fill (0.0f);
    }

    // Audio thread.
    void pushBuffer (const float* data, int numSamples) noexcept
    {
        auto& slot = slots[(size_t) writeSlot];
        const int n = std::clamp (numSamples, 0, capacity);
        if (n > 0)
            std::memcpy (slot.samples.data(), data, sizeof (float) * (size_t) n);
        slot.length = n;
        writeSlot = indexOf (published.exchange ((uint32_t) writeSlot | freshBit, std::memory_order_acq_rel));
    }

    // Message thread. Returns 0 when nothing new was published since the last pop;
    // an empty push still counts as new and is consumed.
    int popBuffer (float* dest, int maxSamples) noexcept
    {
        if ((published.load (std::memory_order_relaxed) & freshBit) == 0)
            return 0;

        readSlot = indexOf (published.exchange ((uint32_t) readSlot, std::memory_order_acq_rel));
        const auto& slot = slots[(size_t) readSlot];
        const int n = std::clamp (std::min (maxSamples, slot.length), 0, capacity);
        if (n > 0)
            std::memcpy (dest, slot.samples.data(), sizeof (float) * (size_t) n);
        return n;
    }

private:
    struct Slot
    {
        std::array<float, capacity> samples;
        int length = 0;
    };

    static constexpr uint32_t freshBit = 4u;   // set by a push, cleared by the pop that takes it
    static int indexOf (uint32_t value) noexcept { return (int) (value & 3u); }

    std::array<Slot, 3> slots;
    int writeSlot = 0;                                // audio thread only
    std::atomic<uint32_t> published { 1 };           // the slot between the two sides, with freshBit
    int readSlot = 2;                                 // editor only
};
