#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

// Nonzero when any of the count values no longer holds its kept bits. Most blocks find every
// value where it was, so there is no early exit; eight relaxed loads a round keep the loop's own
// steps small next to the loads.
inline uint32_t movedBits (const std::atomic<float>* const* values, const uint32_t* kept, int count) noexcept
{
    auto movedAt = [values, kept] (int i)
    { return std::bit_cast<uint32_t> (values[i]->load (std::memory_order_relaxed)) ^ kept[i]; };
    uint32_t moved = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        moved |= (movedAt (i) | movedAt (i + 1) | movedAt (i + 2) | movedAt (i + 3))
                 | (movedAt (i + 4) | movedAt (i + 5) | movedAt (i + 6) | movedAt (i + 7));
    for (; i < count; ++i)
        moved |= movedAt (i);
    return moved;
}
