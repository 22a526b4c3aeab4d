#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

// What a buffer holds past its per-sample writes: one value from `from` to its end.
// A value held block after block is then not filled again.
struct HeldTail
{
    static constexpr int unknown = std::numeric_limits<int>::max();

    int from = unknown;
    uint32_t bits = 0;

    // Per-sample writes went below `end`: what is held is known from there on only.
    void writtenBelow (int end) noexcept { from = std::max (from, end); }
    void forget() noexcept { from = unknown; }
    void heldEverywhere (float value) noexcept { from = 0; bits = std::bit_cast<uint32_t> (value); }

    // Fills buffer[start, size) with v where it does not hold v already.
    void fill (float* buffer, int start, int size, float v) noexcept
    {
        start = std::max (start, 0);
        const auto vBits = std::bit_cast<uint32_t> (v);
        if ((bits == vBits && from <= start) || buffer == nullptr || start >= size)
            return;
        // Holding v from a later place, only the places before it need writing.
        const int end = bits == vBits ? std::min (from, size) : size;
        std::fill (buffer + start, buffer + end, v);
        from = start;
        bits = vBits;
    }
};
