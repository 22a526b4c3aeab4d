/*
 * Fills four lookup tables, warp, unwarp and two centre maps, one row at a time on demand. The row
 * sets the warp amount and the column the position. An atomic state per row lets one thread fill
 * it while others hold off until it is ready. fillRows tries two rows without waiting,
 * filledTables waits for all of them, and tables hands out the storage as it stands. entry works
 * out a single value from the same formulas, without the storage's contents or the row states.
 */
#include "engine/WarpLUT.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace WarpLUT
{
namespace
{
constexpr float warpBase = 5.0f;          // k = 5^A
constexpr float minDistance = 1e-7f;      // keeps d / ((1 - d) k + d) away from 0 / 0
constexpr float maxDistance = 0.9999999f;
constexpr float endBlendWidth = 0.05f;    // warp fades back to the identity this close to 0 and 1
constexpr float centreEdge = 0.0001f;     // centre points this close to 0 or 1 use the linear maps

// Keeps 0 and 1 in place and bends what lies between: d = 0.5 gives 1/6 for k = 5 and 5/6 for k =
// 1/5. The curve for 1 / k undoes the one for k.
float sCurve (float d, float k) noexcept
{
    return d / ((1.0f - d) * k + d);
}

float centre (float x, float cc) noexcept
{
    if (cc <= centreEdge)        return 0.5f * x + 0.5f;
    if (cc >= 1.0f - centreEdge) return 0.5f * x;
    if (x < cc)                  return 0.5f * x / cc;
    return 0.5f * (x - cc) / (1.0f - cc) + 0.5f;
}

// Undoes centre: with cc = 0.25, 0.75 goes back to 0.625. In the edge cases the result can leave
// 0..1, as x = 0 gives -1 when cc is 0.
float uncentre (float x, float cc) noexcept
{
    if (cc <= centreEdge)        return 2.0f * x - 1.0f;
    if (cc >= 1.0f - centreEdge) return 2.0f * x;
    if (x < 0.5f)                return cc * 2.0f * x;
    return cc + (2.0f * x - 1.0f) * (1.0f - cc);
}

// What every entry of a row shares.
struct RowShape
{
    float k = 1.0f, kInverse = 1.0f, cc = 0.5f;
};

RowShape shapeOf (int r) noexcept
{
    // Row 0 gives -1 and row rowSteps gives 1. An amount of 0 makes k = 1 and cc = 0.5, which
    // leaves positions as they are.
    const float amount = 2.0f * ((float) r / (float) rowSteps) - 1.0f;
    return { std::pow (warpBase, amount), std::pow (warpBase, -amount), std::clamp (amount, -1.0f, 1.0f) * 0.5f + 0.5f };
}

// Worked out at load time: the engine's audio thread may fill or read a row at any time.
const std::array<RowShape, numRows> rowShapes = []
{
    std::array<RowShape, numRows> shapes;
    for (int r = 0; r < numRows; ++r)
        shapes[(size_t) r] = shapeOf (r);
    return shapes;
}();

enum Kind { warpKind, unwarpKind, centerKind, uncenterKind };

struct Distance
{
    float x, s, d;
};

Distance distanceAt (int c) noexcept
{
    const float x = (float) c / (float) columnSteps;
    const float v = x - 0.5f;
    // Splits a position into the side of the centre and the distance from it, scaled to 1 at the
    // ends: x = 0.25 gives s = -1 and d = 0.5.
    return { x, v >= 0.0f ? 1.0f : -1.0f, std::clamp (2.0f * std::abs (v), minDistance, maxDistance) };
}

float warpAt (const Distance& p, const RowShape& row) noexcept
{
    float warp = p.s * sCurve (p.d, row.k) * 0.5f + 0.5f;
    // The deviation from x shrinks linearly to nothing at 0 and 1; at x = 0.025 half of it
    // remains. unwarpAt has no such blend.
    if (p.x < endBlendWidth)
        warp = p.x + (warp - p.x) * (p.x / endBlendWidth);
    else if (p.x > 1.0f - endBlendWidth)
        warp = p.x + (warp - p.x) * ((1.0f - p.x) / endBlendWidth);
    return warp;
}

float unwarpAt (const Distance& p, const RowShape& row) noexcept
{
    return p.s * sCurve (p.d, row.kInverse) * 0.5f + 0.5f;
}

// Zero pages until a row is filled: the untouched rows cost no memory.
Tables storage;

enum RowState : uint8_t
{
    // Must stay 0, the value rowStates starts with.
    empty,
    filling,
    ready
};

std::array<std::atomic<uint8_t>, numRows> rowStates {};

void fillRow (int r) noexcept
{
    const auto& row = rowShapes[(size_t) r];
    const size_t rowStart = (size_t) r * numColumns;

    for (int c = 0; c < numColumns; ++c)
    {
        const auto p = distanceAt (c);
        const size_t i = rowStart + (size_t) c;
        storage.warpTable[i] = warpAt (p, row);
        storage.unwarpTable[i] = unwarpAt (p, row);
        storage.centerTable[i] = centre (p.x, row.cc);
        storage.uncenterTable[i] = uncentre (p.x, row.cc);
    }
}

// True once the row is filled; false while another thread fills it.
bool takeRow (int r) noexcept
{
    auto& state = rowStates[(size_t) r];
    if (state.load (std::memory_order_acquire) == ready)
        return true;

    uint8_t expected = empty;
    // Only one thread can move a row from empty to filling. For the others the exchange writes the
    // state it found into expected, so they return at once: true if the row became ready
    // meanwhile, false if it is still being filled.
    if (! state.compare_exchange_strong (expected, filling, std::memory_order_acquire))
        return expected == ready;

    fillRow (r);
    // Stored after the last entry, with release order, so that a thread whose acquire load sees
    // ready also sees the whole row in all four tables.
    state.store (ready, std::memory_order_release);
    return true;
}
} // namespace

const Tables& tables() noexcept
{
    return storage;
}

const Tables& filledTables() noexcept
{
    for (int r = 0; r < numRows; ++r)
        while (! takeRow (r))
            std::this_thread::yield();
    return storage;
}

bool fillRows (int r0, int r1) noexcept
{
    // Both rows are tried even when the first is not ready; a plain && of the two calls would then
    // leave r1 unfilled.
    const bool first = takeRow (r0);
    return takeRow (r1) && first;
}

float entry (const Table& table, int r, int c) noexcept
{
    const auto& row = rowShapes[(size_t) r];
    const auto p = distanceAt (c);
    // The table is told by its address, so it must be one of the storage's own; a copy would be
    // taken for the uncenter table.
    const auto kind = &table == &storage.warpTable     ? warpKind
                    : &table == &storage.unwarpTable   ? unwarpKind
                    : &table == &storage.centerTable   ? centerKind
                                                       : uncenterKind;
    switch (kind)
    {
        case warpKind:   return warpAt (p, row);
        case unwarpKind: return unwarpAt (p, row);
        case centerKind: return centre (p.x, row.cc);
        default:         return uncentre (p.x, row.cc);
    }
}

} // namespace WarpLUT
