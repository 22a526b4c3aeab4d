#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// Hands the newest block of samples from the audio thread to the editor.
// The writer fills the half it did not publish last and then publishes it, so
// a reader copying the newest half is undisturbed by the next push. Each
// publication carries a count as well as the half, so that a reader never
// mistakes two pushes since its last pop (which land back in the half it
// took) for no news.
class DisplayBuffer
{
public:
    static constexpr int capacity = 4096;

    DisplayBuffer() noexcept
    {
        for (auto& half : halves)
            half.fill (0.0f);
    }

    // Audio thread.
    void pushBuffer (const float* data, int numSamples) noexcept
    {
        const auto current = publication.load (std::memory_order_relaxed);
        const int target = 1 - halfOf (current);
        const int n = std::clamp (numSamples, 0, capacity);
        if (n > 0)
            std::memcpy (halves[(size_t) target].data(), data, sizeof (float) * (size_t) n);
        lengths[(size_t) target] = n;
        publication.store (((current >> 1) + 1) << 1 | (uint32_t) target, std::memory_order_release);
    }

    // Message thread. Returns 0 when nothing new was published since the last pop.
    int popBuffer (float* dest, int maxSamples) noexcept
    {
        const auto newest = publication.load (std::memory_order_acquire);
        if (newest == lastTaken)
            return 0;

        lastTaken = newest;
        const int half = halfOf (newest);
        const int n = std::clamp (std::min (maxSamples, lengths[(size_t) half]), 0, capacity);
        if (n > 0)
            std::memcpy (dest, halves[(size_t) half].data(), sizeof (float) * (size_t) n);
        return n;
    }

private:
    static int halfOf (uint32_t value) noexcept { return (int) (value & 1u); }

    static constexpr uint32_t nothingTaken = 0xFFFFFFFFu;

    std::array<std::array<float, capacity>, 2> halves;
    std::array<int, 2> lengths {};               // written by the audio thread before publishing
    std::atomic<uint32_t> publication { 0 };     // count << 1 | newest half; audio thread writes, editor reads
    uint32_t lastTaken = nothingTaken;           // editor only
};
